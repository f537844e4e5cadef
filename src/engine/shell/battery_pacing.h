#pragma once
// The pace on battery (--battery-fps N): the show plays at the lower of its
// normal rate and N frames a second while the machine runs on its battery,
// or the screen is blanked for N = 0; mains power restores the normal pace
// at once. The front-end reads the power source itself, every few seconds
// (PowerPollClock), and only asks here what that means for the pacing.
#include <cstdint>

inline constexpr int32_t kDefaultBatteryFramesPerSecond = 30;
inline constexpr int32_t kMaxBatteryFramesPerSecond = 1000;

enum class PowerSource : uint8_t {
  Mains,    // on mains power, or not known
  Battery,  // every mains supply is off line
};

struct PowerPace {
  bool blank = false;        // the screen black, the show not ticked
  int64_t periodMicros = 0;  // the period between frames (0: no limit)
  bool operator==(const PowerPace&) const = default;
};

// The pace on `power` of a show whose normal period between frames is
// `normalPeriodMicros` (0 or below: no limit), asked for at most
// `batteryFps` frames a second on battery (0: blank; below 0 counts as 0).
[[nodiscard]] PowerPace PaceOnPower(int64_t normalPeriodMicros, int32_t batteryFps,
                                    PowerSource power);

// When the power source is read again: at the first call, then once
// `kIntervalMicros` have passed on the caller's steady clock, so that the
// reading costs nothing on most frames.
class PowerPollClock {
 public:
  static constexpr int64_t kIntervalMicros = 2000000;
  // True when the power source is to be read at `nowMicros`.
  [[nodiscard]] bool Due(int64_t nowMicros);

 private:
  bool started_ = false;
  int64_t last_ = 0;
};
