#include "platform/Clock.h"

#include <ctime>

#include <cerrno>

std::uint32_t TSystemClock::GetTickCount() {
  timespec Ts{};
  clock_gettime(CLOCK_BOOTTIME, &Ts);
  const std::uint64_t Ms = static_cast<std::uint64_t>(Ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(Ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(Ms);
}

TDateTime TSystemClock::Now() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  const time_t Secs = Ts.tv_sec;
  tm Local{};
  localtime_r(&Secs, &Local);
  // Local wall time, as seconds since 1970-01-01 in the local zone.
  const double LocalSecs = static_cast<double>(Secs) + static_cast<double>(Local.tm_gmtoff) +
                           static_cast<double>(Ts.tv_nsec / 1000000) / 1000.0;
  constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30
  return UnixEpochDays + LocalSecs / 86400.0;
}

void TSystemClock::Sleep(std::uint32_t Ms) {
  timespec Left{static_cast<time_t>(Ms / 1000), static_cast<long>(Ms % 1000) * 1000000L};
  while (nanosleep(&Left, &Left) == -1 && errno == EINTR) {
  }
}
