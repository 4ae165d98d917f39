#include "web/FifoSlots.h"

bool TFifoSlots::Acquire() {
  std::unique_lock<std::mutex> G(Lock);
  const std::uint64_t Ticket = NextTicket++;
  Turn.wait(G, [&] { return Cancelled || (Ticket == Serving && Free > 0); });
  if (Cancelled)
    return false;
  --Free;
  ++Serving;
  // With a second slot free the next in line may go too.
  Turn.notify_all();
  return true;
}

void TFifoSlots::Release() {
  std::lock_guard<std::mutex> G(Lock);
  ++Free;
  Turn.notify_all();
}

void TFifoSlots::Cancel() {
  std::lock_guard<std::mutex> G(Lock);
  Cancelled = true;
  Turn.notify_all();
}

std::size_t TFifoSlots::Waiting() {
  std::lock_guard<std::mutex> G(Lock);
  return static_cast<std::size_t>(NextTicket - Serving);
}
