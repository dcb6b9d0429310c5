// Context: what the screens, the dialogs and the editor work with: the
// screen and the keyboard buffer, the screens' helpers, the lamp port, the
// fragment table, the settings and the player. The System owns them all and
// hands each screen and dialog this one Context by reference.
#pragma once

namespace garland {

class Screen;
class KeyboardBuffer;
class ScreenFurniture;
class ClockBox;
class SoundCue;
class LampPort;
class FragmentTable;
class Settings;
class Player;
class Timer;

struct Context {
  Screen& screen;
  KeyboardBuffer& keys;
  ScreenFurniture& furniture;
  ClockBox& clockBox;
  SoundCue& cues;
  LampPort& lampPort;
  FragmentTable& table;
  Settings& settings;
  Player& player;
  // The timer the show's pauses sleep on (it presents the screen first).
  Timer& pauseTimer;
};

}  // namespace garland
