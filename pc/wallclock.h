// The wall clock, for the backends that pace virtual time against it.
#pragma once
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

constexpr int64_t kNsPerSecond = 1'000'000'000;

inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * kNsPerSecond + ts.tv_nsec;
}

inline void SleepUntilNs(int64_t ns) {
  timespec ts{};
  ts.tv_sec = ns / kNsPerSecond;
  ts.tv_nsec = ns % kNsPerSecond;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

inline int64_t UnitsToNs(Units t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * kNsPerSecond / kUnitsPerSecond);
}

}  // namespace pc
