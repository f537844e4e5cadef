#include "engine/shell/battery_pacing.h"

PowerPace PaceOnPower(int64_t normalPeriodMicros, int32_t batteryFps, PowerSource power) {
  const int64_t normal = normalPeriodMicros > 0 ? normalPeriodMicros : 0;
  if (power == PowerSource::Mains) return PowerPace{false, normal};
  if (batteryFps <= 0) return PowerPace{true, normal};
  const int64_t fps =
      batteryFps < kMaxBatteryFramesPerSecond ? batteryFps : kMaxBatteryFramesPerSecond;
  const int64_t battery = (1000000 + fps / 2) / fps;
  // The lower rate is the longer period; no limit at all counts as shortest.
  return PowerPace{false, normal > battery ? normal : battery};
}

bool PowerPollClock::Due(int64_t nowMicros) {
  // A clock that went back (another clock handed in) reads afresh too.
  if (started_ && nowMicros >= last_ && nowMicros - last_ < kIntervalMicros) return false;
  started_ = true;
  last_ = nowMicros;
  return true;
}
