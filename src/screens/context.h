// Context: the program's single instances, owned by the Application and
// handed by reference to every screen, dialog and the player.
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
class WorkingTimes;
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
  WorkingTimes& times;
  Player& player;
  // The timer the show's pauses sleep on (it presents the screen first).
  Timer& pauseTimer;
};

}  // namespace garland
