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
  int Fds[2] = {-1, -1};
  std::array<struct sigaction, HandledSignals.size()> Previous{};
  bool Installed = false;
  std::unique_ptr<QSocketNotifier> Notifier;

  void Drain() {
    unsigned char Buffer[64];
    for (;;) {
      const ssize_t Count = ::read(Fds[0], Buffer, sizeof(Buffer));
      if (Count < 0 && errno == EINTR)
        continue;
      if (Count <= 0)
        return;
      for (ssize_t I = 0; I < Count; ++I) {
        // A copy: the handler may end the program's loops or destroy this object.
        const std::function<void(int)> Handler = OnSignal;
        if (Handler)
          Handler(Buffer[I]);
      }
    }
  }
};

TTerminationSignals::TTerminationSignals(std::function<void(int Signal)> OnSignal)
    : Impl(std::make_unique<TImpl>()) {
  Impl->OnSignal = std::move(OnSignal);
  if (::pipe2(Impl->Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "Korvane: no pipe for termination signals: %s\n", std::strerror(errno));
    Impl->Fds[0] = Impl->Fds[1] = -1;
    return;
  }
  Impl->Notifier = std::make_unique<QSocketNotifier>(Impl->Fds[0], QSocketNotifier::Read);
  TImpl* State = Impl.get();
  QObject::connect(Impl->Notifier.get(), &QSocketNotifier::activated, Impl->Notifier.get(),
                   [State] { State->Drain(); });
  WriteFd = Impl->Fds[1];

  struct sigaction Action {};
  Action.sa_handler = OnTerminationSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (std::size_t I = 0; I < HandledSignals.size(); ++I)
    ::sigaction(HandledSignals[I], &Action, &Impl->Previous[I]);
  Impl->Installed = true;
}

TTerminationSignals::~TTerminationSignals() {
  if (Impl->Installed) {
    for (std::size_t I = 0; I < HandledSignals.size(); ++I)
      ::sigaction(HandledSignals[I], &Impl->Previous[I], nullptr);
  }
  WriteFd = -1;
  Impl->Notifier.reset();
  for (int& Fd : Impl->Fds) {
    if (Fd >= 0)
      ::close(Fd);
    Fd = -1;
  }
}

bool TTerminationSignals::Installed() const {
  return Impl->Installed;
}

int TerminationSignalCount() {
  return ReceivedCount;
}
