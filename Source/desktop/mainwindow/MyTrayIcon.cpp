#include "desktop/mainwindow/MyTrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "system/MyWindowMessages.h"

namespace {

const char* const NotificationsService = "org.freedesktop.Notifications";
const char* const NotificationsPath = "/org/freedesktop/Notifications";
const char* const NotificationsInterface = "org.freedesktop.Notifications";
constexpr int NotificationsTimeoutMs = 2000;

QString FromUtf8(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Hosts that render markup in bodies would take "<" and "&" in a status text as tags.
QString EscapeMarkup(const QString& Text) {
  QString Result;
  Result.reserve(Text.size());
  for (const QChar C : Text) {
    if (C == '&')
      Result += "&amp;";
    else if (C == '<')
      Result += "&lt;";
    else if (C == '>')
      Result += "&gt;";
    else
      Result += C;
  }
  return Result;
}

class TSystemTrayBackend : public QObject, public ITrayBackend {
  Q_OBJECT

 public:
  TSystemTrayBackend() {
    connect(&Tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason Reason) {
              const std::uint32_t Message = TrayActivationToMouseMessage(Reason);
              if (Message != 0 && OnMouse)
                OnMouse(Message);
            });
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected())
      Bus.connect(NotificationsService, NotificationsPath, NotificationsInterface,
                  "NotificationClosed", this, SLOT(NotificationClosed(uint, uint)));
  }

  void Add(const QString& Tip, const QIcon& Icon) override {
    Tray.setToolTip(Tip);
    Tray.setIcon(Icon);
    // Where no notification area exists (a desktop without one, no display), the icon is
    // simply not there, as a refused add would leave it.
    if (QSystemTrayIcon::isSystemTrayAvailable())
      Tray.show();
  }
  void Remove() override { Tray.hide(); }
  void SetTip(const QString& Tip) override { Tray.setToolTip(Tip); }
  void SetIcon(const QIcon& Icon) override { Tray.setIcon(Icon); }

  void ShowBalloon(const QString& Title, const QString& Text) override {
    if (!HasNotificationService()) {
      Tray.showMessage(Title, Text, QSystemTrayIcon::Information, TTrayIcon::BalloonTime);
      return;
    }
    QDBusMessage Call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                       NotificationsInterface, "Notify");
    Call << QGuiApplication::applicationDisplayName() << ShownId << QString("dialog-information")
         << Title << (BodyMarkup() ? EscapeMarkup(Text) : Text) << QStringList() << QVariantMap()
         << qint32(-1);
    const quint64 This = ++LatestRequest;
    HideAfterLatest = false;
    ReplyPending = true;
    auto* Watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(Call, NotificationsTimeoutMs), this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this,
            [this, This](QDBusPendingCallWatcher* Finished) {
              QDBusPendingReply<uint> Reply = *Finished;
              Finished->deleteLater();
              const uint Id = Reply.isError() ? 0 : Reply.value();
              if (This != LatestRequest) {
                // A later balloon was sent before this one's id was known: this one goes.
                if (Id != 0 && Id != ShownId)
                  Close(Id);
                return;
              }
              ReplyPending = false;
              if (Id == 0)
                return;
              if (HideAfterLatest) {
                Close(Id);
                ShownId = 0;
                return;
              }
              ShownId = Id;
            });
  }

  void HideBalloon() override {
    if (ReplyPending)
      HideAfterLatest = true;
    if (ShownId != 0) {
      Close(ShownId);
      ShownId = 0;
    }
  }

 public slots:
  void NotificationClosed(uint Id, uint /*Reason*/) {
    if (Id == ShownId)
      ShownId = 0;
  }

 private:
  bool HasNotificationService() {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected() || Bus.interface() == nullptr)
      return false;
    const bool Registered = Bus.interface()->isServiceRegistered(NotificationsService).value();
    if (!Registered)
      Capabilities.reset();  // another service may come with other capabilities
    return Registered;
  }

  bool BodyMarkup() {
    if (!Capabilities) {
      QDBusMessage Call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                         NotificationsInterface, "GetCapabilities");
      const QDBusMessage Reply = QDBusConnection::sessionBus().call(Call, QDBus::Block, 500);
      QStringList List;
      if (Reply.type() == QDBusMessage::ReplyMessage && !Reply.arguments().isEmpty())
        List = Reply.arguments().front().toStringList();
      Capabilities = List;
    }
    return Capabilities->contains("body-markup");
  }

  void Close(uint Id) {
    QDBusMessage Call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                       NotificationsInterface, "CloseNotification");
    Call << Id;
    QDBusConnection::sessionBus().asyncCall(Call, NotificationsTimeoutMs);
  }

  QSystemTrayIcon Tray;
  // The id the notification service gave the balloon still shown; 0 when none is.
  uint ShownId = 0;
  quint64 LatestRequest = 0;
  bool ReplyPending = false;
  bool HideAfterLatest = false;
  std::optional<QStringList> Capabilities;
};

}  // namespace

std::unique_ptr<ITrayBackend> MakeSystemTrayBackend() {
  return std::make_unique<TSystemTrayBackend>();
}

std::uint32_t TrayActivationToMouseMessage(QSystemTrayIcon::ActivationReason Reason) {
  switch (Reason) {
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONUP;
    default:
      return 0;
  }
}

QString TruncateCodePoints(const QString& Text, int MaxLength) {
  qsizetype Index = 0;
  for (int Count = 0; Index < Text.size(); ++Count) {
    if (Count == MaxLength)
      return Text.left(Index);
    const bool Pair = Text[Index].isHighSurrogate() && Index + 1 < Text.size() &&
                      Text[Index + 1].isLowSurrogate();
    Index += Pair ? 2 : 1;
  }
  return Text;
}

TTrayIcon::TTrayIcon(std::unique_ptr<ITrayBackend> ABackend) : Backend(std::move(ABackend)) {
  FBalloonTimer.setInterval(BalloonTime);
  FBalloonTimer.setSingleShot(true);
  QObject::connect(&FBalloonTimer, &QTimer::timeout, &FBalloonTimer,
                   [this] { BalloonTimerTimer(); });
}

TTrayIcon::~TTrayIcon() {
  FBalloonTimer.stop();
  Hide();
}

void TTrayIcon::Init(IMessageLoop& ALoop, HWND AWnd, const TTrayImages& AImages) {
  if (FInitialized)
    return;
  Loop = &ALoop;
  Wnd = AWnd;
  Images = AImages;
  FIcon = QGuiApplication::windowIcon();
  FTip = TruncateCodePoints(QGuiApplication::applicationDisplayName(), TipLength);
  FBalloonTimer.stop();
  Backend->OnMouse = [this](std::uint32_t MouseMessage) {
    if (Loop != nullptr)
      Loop->PostMessage(Wnd, WM_TRAYICON, 0, static_cast<std::intptr_t>(MouseMessage));
  };
  FInitialized = true;
}

void TTrayIcon::Show() {
  if (FAdded)
    return;
  if (BeforeAdd)
    BeforeAdd();
  Backend->Add(FTip, FIcon);
  FAdded = true;
}

void TTrayIcon::Hide() {
  if (!FAdded)
    return;
  // A balloon still shown goes with its icon.
  if (FBalloonTimer.isActive())
    HideBalloon();
  Backend->Remove();
  FAdded = false;
}

void TTrayIcon::SetHint(const std::string& Text) {
  // The length limit counts the text as the window builds it, with CR LF; the tray breaks
  // lines at LF only.
  QString Tip = TruncateCodePoints(FromUtf8(Text), TipLength);
  Tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Tip.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // The status refresh repeats itself every second; a notification area is told of changes.
  if (Tip == FTip)
    return;
  FTip = std::move(Tip);
  Backend->SetTip(FTip);
}

void TTrayIcon::SetActiveIcon(bool Active) {
  FIcon = Images[Active ? 1 : 0];
  Backend->SetIcon(FIcon);
}

void TTrayIcon::ShowBalloon(const std::string& Title, const std::string& Text) {
  // The user who chose never to see the icon sees none of its messages either.
  if (!FAdded)
    return;
  FBalloonTimer.stop();
  Backend->ShowBalloon(TruncateCodePoints(FromUtf8(Title), BalloonTitleLength),
                       TruncateCodePoints(FromUtf8(Text), BalloonTextLength));
  FBalloonTimer.start();
}

void TTrayIcon::HideBalloon() {
  // Cleared now, it is not cleared again when the three seconds are up.
  FBalloonTimer.stop();
  Backend->HideBalloon();
}

void TTrayIcon::BalloonTimerTimer() {
  FBalloonTimer.stop();
  HideBalloon();
}

#include "MyTrayIcon.moc"
