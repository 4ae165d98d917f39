#include "platform/SleepWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdio>
#include <exception>

namespace {

const char* const LogindService = "org.freedesktop.login1";
const char* const LogindPath = "/org/freedesktop/login1";
const char* const LogindManager = "org.freedesktop.login1.Manager";
constexpr int InhibitTimeoutMs = 5000;

class TSleepReceiver : public QObject {
  Q_OBJECT

 public:
  std::function<void(bool)> OnSleep;
  QDBusUnixFileDescriptor Inhibitor;
  bool Sleeping = false;
  bool CanInhibit = false;
  // Replies to older Inhibit calls are dropped; only the latest request counts.
  int Request = 0;

  void TakeInhibitor() {
    if (!CanInhibit || Inhibitor.isValid())
      return;
    QDBusMessage Call =
        QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, "Inhibit");
    Call << QString("sleep") << QString("Korvane")
         << QString("Stop event monitoring before suspend") << QString("delay");
    const int This = ++Request;
    auto* Watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(Call, InhibitTimeoutMs), this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this,
            [this, This](QDBusPendingCallWatcher* Finished) {
              QDBusPendingReply<QDBusUnixFileDescriptor> Reply = *Finished;
              Finished->deleteLater();
              if (This != Request || Sleeping)
                return;
              if (Reply.isError()) {
                std::fprintf(stderr, "Korvane: no sleep inhibitor: %s\n",
                             qPrintable(Reply.error().message()));
                return;
              }
              Inhibitor = Reply.value();
            });
  }

  void ReleaseInhibitor() {
    ++Request;
    Inhibitor = QDBusUnixFileDescriptor();
  }

 public slots:
  void PrepareForSleep(bool Start) {
    Sleeping = Start;
    const std::function<void(bool)> Handler = OnSleep;
    try {
      if (Handler)
        Handler(Start);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "Korvane: %s\n", E.what());
    } catch (...) {
    }
    // Letting go tells logind this program is ready for the sleep.
    if (Start)
      ReleaseInhibitor();
    else
      TakeInhibitor();
  }
};

}  // namespace

struct TSleepWatcher::TImpl {
  TSleepReceiver Receiver;
  bool Watching = false;
};

TSleepWatcher::TSleepWatcher(std::function<void(bool Sleeping)> OnSleep)
    : Impl(std::make_unique<TImpl>()) {
  Impl->Receiver.OnSleep = std::move(OnSleep);
  QDBusConnection Bus = QDBusConnection::systemBus();
  if (!Bus.isConnected()) {
    std::fprintf(stderr, "Korvane: no system bus, suspend and resume go unnoticed\n");
    return;
  }
  // Naming logind as the sender makes the bus library accept the signal only from the
  // connection that owns logind's name.
  Impl->Watching = Bus.connect(LogindService, LogindPath, LogindManager, "PrepareForSleep",
                               &Impl->Receiver, SLOT(PrepareForSleep(bool)));
  QDBusConnectionInterface* Daemon = Bus.interface();
  if (Daemon == nullptr || !Daemon->isServiceRegistered(LogindService).value()) {
    std::fprintf(stderr, "Korvane: logind is not running, suspend and resume go unnoticed\n");
    return;
  }
  Impl->Receiver.CanInhibit =
      (Bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) != 0;
  Impl->Receiver.TakeInhibitor();
}

TSleepWatcher::~TSleepWatcher() {
  if (Impl->Watching)
    QDBusConnection::systemBus().disconnect(LogindService, LogindPath, LogindManager,
                                            "PrepareForSleep", &Impl->Receiver,
                                            SLOT(PrepareForSleep(bool)));
}

bool TSleepWatcher::Watching() const {
  return Impl->Watching;
}

bool TSleepWatcher::HoldsInhibitor() const {
  return Impl->Receiver.Inhibitor.isValid();
}

#include "SleepWatcher.moc"
