/*
 * Turns the difference between a screen grid and the cells last sent into few terminal bytes.
 * update collects the changed cells, renders them in two orders on copies of the tracked state and
 * keeps the shorter result. For each cell render sets the pen, then the cursor, then writes the
 * glyph, leaving out codes that the known pen and cursor make needless. The tracked state must
 * match the terminal, so output written by others has to be followed by forget.
 */
#include "platform/terminal/cell_output.h"

#include <algorithm>
#include <utility>

#include "core/cp866.h"

namespace garland {

namespace {

constexpr int kColumns = ScreenGrid::kColumns;

}  // namespace

const GlyphTable& unicodeGlyphs() {
  static const GlyphTable table = [] {
    GlyphTable t;
    for (std::size_t i = 0; i < t.size(); ++i) appendUtf8(t[i], kCp866ToUnicode[i]);
    return t;
  }();
  return table;
}

std::string glyphBytes(std::uint8_t cp866) {
  return unicodeGlyphs()[cp866];
}

CellOutput::CellOutput(const ControlCodes& codes, const std::array<Pen, 256>& pens,
                       bool lastCellScrolls, GlyphTable glyphs)
    : codes_(codes), glyphs_(std::move(glyphs)), pens_(pens), lastCellScrolls_(lastCellScrolls) {
  std::vector<Pen> distinct;
  for (std::size_t a = 0; a < pens_.size(); ++a) {
    const auto found = std::find(distinct.begin(), distinct.end(), pens_[a]);
    // Attributes with equal pens share one id, the index of that pen in distinct, so ordering by
    // id does not part cells that need no pen change between them.
    penIds_[a] = static_cast<std::uint8_t>(found - distinct.begin());
    if (found == distinct.end()) distinct.push_back(pens_[a]);
  }
}

// Clears only the tracked state. The front cells belong to the caller, who passes everything to
// update to have unchanged cells sent again.
void CellOutput::forget() {
  state_ = State{};
}

void CellOutput::cursorAt(int row, int column) {
  state_.cursorKnown = true;
  state_.row = row;
  state_.column = column;
}

void CellOutput::setPen(const Pen& pen, std::string& out) {
  penTo(state_, pen, out);
}

void CellOutput::moveCursor(int row, int column, std::string& out) {
  if (state_.cursorKnown && state_.row == row && state_.column == column) return;
  out += codes_.moveTo(row, column);
  state_.cursorKnown = true;
  state_.row = row;
  state_.column = column;
}

void CellOutput::penTo(State& s, const Pen& pen, std::string& out) const {
  if (s.penKnown && s.pen == pen) return;
  // Video attributes are switched off only all together, colours with them.
  if (!s.penKnown || (s.pen.blink && !pen.blink) || (s.pen.bold && !pen.bold) ||
      (pen.foreground < 0 && s.pen.foreground >= 0) ||
      (pen.background < 0 && s.pen.background >= 0)) {
    // Going from bold red to plain red needs the reset, which takes the red away too; comparing
    // with the blank pen afterwards sends the red again.
    out += codes_.reset();
    s.pen = Pen{};
    s.penKnown = true;
  }
  if (pen.foreground >= 0 && pen.foreground != s.pen.foreground) {
    out += codes_.foreground(pen.foreground);
  }
  if (pen.background >= 0 && pen.background != s.pen.background) {
    out += codes_.background(pen.background);
  }
  if (pen.blink && !s.pen.blink) out += codes_.blink();
  if (pen.bold && !s.pen.bold) out += codes_.bold();
  s.pen = pen;
}

void CellOutput::cursorTo(State& s, const ScreenGrid& grid, int row, int column,
                          std::string& out) const {
  if (s.cursorKnown && s.row == row && s.column == column) return;
  std::string best = codes_.moveTo(row, column);
  // Only a later column in the same row can be reached more cheaply than by an absolute move.
  // Writing over two one-byte glyphs costs 2 bytes, over two three-byte glyphs 6.
  if (s.cursorKnown && s.row == row && column > s.column) {
    const std::string right = codes_.right(column - s.column);
    if (!right.empty() && right.size() < best.size()) best = right;
    // The cells in between, written again in the pen in force, when they
    // all have it (they are then unchanged).
    std::string over;
    bool samePen = true;
    for (int c = s.column; c < column && samePen; ++c) {
      const Cell& cell = grid.at(row, c);
      samePen = s.penKnown && pens_[cell.attr] == s.pen;
      over += glyphs_[cell.ch];
    }
    if (samePen && over.size() < best.size()) best = over;
  }
  out += best;
  s.cursorKnown = true;
  s.row = row;
  s.column = column;
}

std::string CellOutput::render(State& s, const ScreenGrid& grid,
                               const std::vector<int>& order) const {
  std::string out;
  for (const int i : order) {
    // The grid counts from 1: with 80 columns, index 165 is row 3 (165 / 80 = 2) and column 6 (165
    // % 80 = 5).
    const int row = i / kColumns + 1;
    const int column = i % kColumns + 1;
    const Cell& cell = grid.at(row, column);
    penTo(s, pens_[cell.attr], out);
    cursorTo(s, grid, row, column, out);
    out += glyphs_[cell.ch];
    // After column 80 the cursor waits in the pending wrap.
    s.cursorKnown = column < kColumns;
    s.column = column + 1;
  }
  return out;
}

void CellOutput::update(const ScreenGrid& grid, std::vector<Cell>& front, bool everything,
                        std::string& out) {
  const int cells = grid.rows() * kColumns;
  front.resize(static_cast<std::size_t>(cells));
  std::vector<int> rowOrder;
  for (int i = 0; i < cells; ++i) {
    // Writing the bottom right cell would scroll the screen here, so it is left out and its front
    // entry is not brought up to date.
    if (lastCellScrolls_ && i == cells - 1) continue;
    const Cell& cell = grid.at(i / kColumns + 1, i % kColumns + 1);
    if (everything || front[static_cast<std::size_t>(i)] != cell) rowOrder.push_back(i);
  }
  if (rowOrder.empty()) return;

  // Pen by pen: the pen in force first, then in the order the pens appear.
  std::array<int, 256> rank{};
  rank.fill(-1);
  int next = 0;
  if (state_.penKnown) {
    for (std::size_t a = 0; a < pens_.size(); ++a) {
      if (pens_[a] == state_.pen) {
        rank[penIds_[a]] = next++;
        break;
      }
    }
  }
  for (const int i : rowOrder) {
    const std::uint8_t id = penIds_[grid.at(i / kColumns + 1, i % kColumns + 1).attr];
    if (rank[id] < 0) rank[id] = next++;
  }
  std::vector<int> penOrder = rowOrder;
  // A stable sort keeps the cells of one pen in reading order, so within a pen the cursor only
  // moves forward.
  std::stable_sort(penOrder.begin(), penOrder.end(), [&](int a, int b) {
    return rank[penIds_[grid.at(a / kColumns + 1, a % kColumns + 1).attr]] <
           rank[penIds_[grid.at(b / kColumns + 1, b % kColumns + 1).attr]];
  });

  // For cells with pens A B A B, row order changes the pen up to four times and pen order at most
  // twice, but with more cursor moves. Which is shorter depends on the codes, so both are rendered
  // and measured.
  State byRow = state_;
  State byPen = state_;
  const std::string rowBytes = render(byRow, grid, rowOrder);
  const std::string penBytes = render(byPen, grid, penOrder);
  // On a tie row order wins. state_ takes the copy that belongs to the bytes kept; with the other
  // one later codes would start from a wrong cursor or pen.
  if (penBytes.size() < rowBytes.size()) {
    out += penBytes;
    state_ = byPen;
  } else {
    out += rowBytes;
    state_ = byRow;
  }
  for (const int i : rowOrder) {
    front[static_cast<std::size_t>(i)] = grid.at(i / kColumns + 1, i % kColumns + 1);
  }
}

}  // namespace garland
