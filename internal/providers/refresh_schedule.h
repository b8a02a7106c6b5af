#pragma once

namespace calyra::providers {

// The model-list refresh keeps a fixed schedule of ticks, `period` apart from the start. A
// refresh that ran for `served` and ended at `now` is followed by the next tick when it is
// still ahead. When ticks fell due during a long refresh, the latest of them is returned:
// it is already due, so exactly one refresh follows at once and the other missed ticks are
// dropped, not accumulated; later ticks stay on the schedule.
template <class TimePoint, class Duration>
TimePoint nextRefreshTick(TimePoint served, TimePoint now, Duration period) {
  const TimePoint next = served + period;
  if (next > now) return next;
  return served + ((now - served) / period) * period;
}

}  // namespace calyra::providers
