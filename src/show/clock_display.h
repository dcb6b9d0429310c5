// ClockDisplay: the clock the show keeps up to date between its fragments.
// The screens' clock box is one; the player needs nothing else of it.
#pragma once

namespace garland {

class ClockDisplay {
 public:
  virtual ~ClockDisplay() = default;
  // Rewrites the date and time.
  virtual void refresh() = 0;
};

}  // namespace garland
