#include "web/LoginThrottle.h"

#include <algorithm>
#include <chrono>

TLoginThrottle::TLoginThrottle(TLoginThrottleOptions AOptions) : Options(std::move(AOptions)) {}

std::int64_t TLoginThrottle::Now() const {
  if (Options.NowMs)
    return Options.NowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t TLoginThrottle::Failed(const std::string& Address) {
  const std::int64_t T = Now();
  std::lock_guard<std::mutex> G(Lock);
  if (Records.size() >= Options.MaxAddresses && Records.find(Address) == Records.end())
    Forget(T);
  TRecord& R = Records[Address];
  Any.store(true);
  while (!R.Failures.empty() && R.Failures.front() <= T - Options.WindowMs)
    R.Failures.pop_front();
  R.Failures.push_back(T);
  if (R.Failures.size() <= Options.FreeFailures)
    return 0;
  if (R.Failures.size() > Options.FreeFailures + 1)
    R.Failures.pop_front();
  // One refusal per delay and address, however many guesses arrive at once.
  R.Busy = std::max(R.Busy, T) + Options.DelayMs;
  return R.Busy - T;
}

void TLoginThrottle::Succeeded(const std::string& Address) {
  if (!Any.load())
    return;
  std::lock_guard<std::mutex> G(Lock);
  Records.erase(Address);
  Any.store(!Records.empty());
}

void TLoginThrottle::Forget(std::int64_t T) {
  // Under Lock. First the addresses whose failures have all left the window.
  for (auto It = Records.begin(); It != Records.end();)
    if (It->second.Busy <= T &&
        (It->second.Failures.empty() || It->second.Failures.back() <= T - Options.WindowMs))
      It = Records.erase(It);
    else
      ++It;
  while (Records.size() >= Options.MaxAddresses) {
    auto Stalest =
        std::min_element(Records.begin(), Records.end(), [](const auto& A, const auto& B) {
          return A.second.Failures.back() < B.second.Failures.back();
        });
    Records.erase(Stalest);
  }
}
