#include "system/MyPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <memory>

TRegisterPowerSettingNotification RegisterPowerSettingNotificationProc = nullptr;
TUnregisterPowerSettingNotification UnregisterPowerSettingNotificationProc = nullptr;

namespace {

const QString UPowerService = QStringLiteral("org.freedesktop.UPower");
const QString UPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString UPowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString LidProperty = QStringLiteral("LidIsClosed");
const QString ConnectionName = QStringLiteral("korvane-power-notify");
constexpr int CallTimeoutMs = 2000;

bool Loaded = false;
TPowerNotifyFailure Failure = TPowerNotifyFailure::None;
// Whether this unit has opened its bus connection (Qt is not touched before).
bool BusOpened = false;

QDBusConnection Bus() {
  return QDBusConnection(ConnectionName);
}

bool BusAnswers(const QDBusConnection& C, const QString& Method, const QVariantList& Args,
                QVariant& Result) {
  QDBusMessage Call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), Method);
  Call.setArguments(Args);
  const QDBusMessage Reply = C.call(Call, QDBus::Block, CallTimeoutMs);
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
    return false;
  }
  Result = Reply.arguments().first();
  return true;
}

// The power daemon runs, or the bus can start it.
bool UPowerPresent(const QDBusConnection& C) {
  QVariant Result;
  if (BusAnswers(C, QStringLiteral("NameHasOwner"), {UPowerService}, Result) && Result.toBool()) {
    return true;
  }
  return BusAnswers(C, QStringLiteral("ListActivatableNames"), {}, Result) &&
         Result.toStringList().contains(UPowerService);
}

// Hears the lid property of the power daemon and tells one window of each change.
class TLidSubscriber : public QObject {
  Q_OBJECT

 public:
  TLidSubscriber(IMessageLoop& ALoop, HWND AWnd) : Loop(ALoop), Wnd(AWnd) {}

 public Q_SLOTS:
  void PropertiesChanged(const QString& Interface, const QVariantMap& Changed,
                         const QStringList& Invalidated) {
    if (Interface != UPowerInterface) {
      return;
    }
    if (const auto It = Changed.constFind(LidProperty); It != Changed.constEnd()) {
      Deliver(*It);
    } else if (Invalidated.contains(LidProperty)) {
      QDBusMessage Get = QDBusMessage::createMethodCall(UPowerService, UPowerPath,
                                                        PropertiesInterface, QStringLiteral("Get"));
      Get.setArguments({UPowerInterface, LidProperty});
      Bus().callWithCallback(Get, this, SLOT(GotLidState(QDBusMessage)), CallTimeoutMs);
    }
  }

  void GotLidState(const QDBusMessage& Reply) {
    if (!Reply.arguments().isEmpty()) {
      Deliver(Reply.arguments().first().value<QDBusVariant>().variant());
    }
  }

 private:
  void Deliver(const QVariant& Value) {
    if (Value.metaType().id() != QMetaType::Bool) {
      return;
    }
    auto Record = std::make_unique<TPowerBroadcastSetting>();
    Record->PowerSetting = GUID_LIDSWITCH_STATE_CHANGE;
    // The setting's data is one 32-bit value: 0 closed, 1 open.
    Record->DataLength = 4;
    Record->Data = {static_cast<std::uint8_t>(Value.toBool() ? 0 : 1), 0, 0, 0};
    Loop.PostMessage(Wnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0, std::move(Record));
  }

  IMessageLoop& Loop;
  HWND Wnd;
};

std::map<HPOWERNOTIFY, std::unique_ptr<TLidSubscriber>> Registrations;
HPOWERNOTIFY LastHandle = 0;

bool Subscribe(QDBusConnection& C, TLidSubscriber* Sub, bool On) {
  // Naming the service makes the bus deliver only what its current owner sends: any local
  // program may emit this signal on this path, and a faked lid closing could run the actions.
  const char* Slot = SLOT(PropertiesChanged(QString, QVariantMap, QStringList));
  return On ? C.connect(UPowerService, UPowerPath, PropertiesInterface,
                        QStringLiteral("PropertiesChanged"), Sub, Slot)
            : C.disconnect(UPowerService, UPowerPath, PropertiesInterface,
                           QStringLiteral("PropertiesChanged"), Sub, Slot);
}

HPOWERNOTIFY RegisterLid(IMessageLoop& Loop, HWND Recipient, const TGUID& PowerSetting,
                         std::uint32_t Flags) {
  if (!(PowerSetting == GUID_LIDSWITCH_STATE_CHANGE) || Flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
    return 0;
  }
  QDBusConnection C = Bus();
  // Connecting also succeeds for a service that is not there, which would then never speak.
  if (!C.isConnected() || !UPowerPresent(C)) {
    return 0;
  }
  auto Sub = std::make_unique<TLidSubscriber>(Loop, Recipient);
  if (!Subscribe(C, Sub.get(), true)) {
    return 0;
  }
  const HPOWERNOTIFY Handle = ++LastHandle;
  Registrations.emplace(Handle, std::move(Sub));
  return Handle;
}

bool UnregisterLid(HPOWERNOTIFY Handle) {
  const auto It = Registrations.find(Handle);
  if (It == Registrations.end()) {
    return false;
  }
  if (QDBusConnection C = Bus(); C.isConnected()) {
    Subscribe(C, It->second.get(), false);
  }
  Registrations.erase(It);
  return true;
}

}  // namespace

bool LoadPowerNotify() {
  if (!Bus().isConnected()) {
    QDBusConnection::disconnectFromBus(ConnectionName);
    BusOpened = true;
    if (!QDBusConnection::connectToBus(QDBusConnection::SystemBus, ConnectionName).isConnected()) {
      QDBusConnection::disconnectFromBus(ConnectionName);
      Loaded = false;
      Failure = TPowerNotifyFailure::NoSystemBus;
      return false;
    }
  }
  RegisterPowerSettingNotificationProc = RegisterLid;
  UnregisterPowerSettingNotificationProc = UnregisterLid;
  Loaded = UPowerPresent(Bus());
  Failure = Loaded ? TPowerNotifyFailure::None : TPowerNotifyFailure::NoPowerDaemon;
  return Loaded;
}

TPowerNotifyFailure PowerNotifyFailure() {
  return Failure;
}

bool PowerNotifyLoaded() {
  return Loaded;
}

void UnloadPowerNotify() {
  while (!Registrations.empty()) {
    UnregisterLid(Registrations.begin()->first);
  }
  if (BusOpened) {
    QDBusConnection::disconnectFromBus(ConnectionName);
    BusOpened = false;
  }
  Loaded = false;
}

void SetPowerNotifyProcs(TRegisterPowerSettingNotification Register,
                         TUnregisterPowerSettingNotification Unregister) {
  RegisterPowerSettingNotificationProc = Register;
  UnregisterPowerSettingNotificationProc = Unregister;
  Loaded = true;
  Failure = TPowerNotifyFailure::None;
}

#include "MyPower.moc"
