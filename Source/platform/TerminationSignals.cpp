#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/UniqueFd.h"

namespace {

constexpr std::array<int, 3> HandledSignals = {SIGTERM, SIGHUP, SIGINT};

// What the handlers may touch: written by the GUI thread only while no handler is installed.
volatile sig_atomic_t WriteFd = -1;
volatile sig_atomic_t ReceivedCount = 0;

extern "C" void OnTerminationSignal(int Signal) {
  const int SavedErrno = errno;
  ReceivedCount = ReceivedCount + 1;
  const unsigned char Byte = static_cast<unsigned char>(Signal);
  if (WriteFd >= 0) {
    // A full pipe already holds enough wake-ups; nothing is lost that matters.
    [[maybe_unused]] const ssize_t Written = ::write(WriteFd, &Byte, 1);
  }
  errno = SavedErrno;
}

}  // namespace

struct TTerminationSignals::TImpl {
  std::function<void(int)> OnSignal;
  // The pipe from the signal handler to the event loop.
  TUniqueFd ReadEnd, WriteEnd;
  std::array<struct sigaction, HandledSignals.size()> Previous{};
  bool Installed = false;
  std::unique_ptr<QSocketNotifier> Notifier;
  // Cleared by the destructor: a handler may destroy this object.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

  void Drain() {
    // Everything pending is read before any handler runs, since none of this may be touched
    // once a handler has destroyed the object.
    std::vector<unsigned char> Signals;
    unsigned char Buffer[64];
    for (;;) {
      const ssize_t Count = ::read(ReadEnd.Get(), Buffer, sizeof(Buffer));
      if (Count < 0 && errno == EINTR)
        continue;
      if (Count <= 0)
        break;
      Signals.insert(Signals.end(), Buffer, Buffer + Count);
    }
    const std::shared_ptr<bool> StillAlive = Alive;
    const std::function<void(int)> Handler = OnSignal;
    for (const unsigned char Signal : Signals) {
      if (!*StillAlive || !Handler)
        return;
      // Nothing may unwind through the event loop.
      try {
        Handler(Signal);
      } catch (const std::exception& E) {
        std::fprintf(stderr, "Korvane: termination signal: %s\n", E.what());
      } catch (...) {
        std::fprintf(stderr, "Korvane: termination signal handler failed\n");
      }
    }
  }
};

TTerminationSignals::TTerminationSignals(std::function<void(int Signal)> OnSignal)
    : Impl(std::make_unique<TImpl>()) {
  Impl->OnSignal = std::move(OnSignal);
  int Fds[2] = {-1, -1};
  if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "Korvane: no pipe for termination signals: %s\n",
                 SystemErrorText(errno).c_str());
    return;
  }
  Impl->ReadEnd.Reset(Fds[0]);
  Impl->WriteEnd.Reset(Fds[1]);
  Impl->Notifier = std::make_unique<QSocketNotifier>(Impl->ReadEnd.Get(), QSocketNotifier::Read);
  TImpl* State = Impl.get();
  QObject::connect(Impl->Notifier.get(), &QSocketNotifier::activated, Impl->Notifier.get(),
                   [State] { State->Drain(); });
  WriteFd = Impl->WriteEnd.Get();

  struct sigaction Action {};
  Action.sa_handler = OnTerminationSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (std::size_t I = 0; I < HandledSignals.size(); ++I)
    ::sigaction(HandledSignals[I], &Action, &Impl->Previous[I]);
  Impl->Installed = true;
}

TTerminationSignals::~TTerminationSignals() {
  *Impl->Alive = false;
  if (Impl->Installed) {
    for (std::size_t I = 0; I < HandledSignals.size(); ++I)
      ::sigaction(HandledSignals[I], &Impl->Previous[I], nullptr);
  }
  WriteFd = -1;
  // The notifier goes before the descriptor it watches.
  Impl->Notifier.reset();
  Impl->ReadEnd.Reset();
  Impl->WriteEnd.Reset();
}

bool TTerminationSignals::Installed() const {
  return Impl->Installed;
}

int TerminationSignalCount() {
  return ReceivedCount;
}
