#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/MessageLoop.h"

// The mouse messages that reach the main window with WM_TRAYICON.
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;

// The notification area as the tray icon sees it: one icon with a tooltip, and balloons.
// Modifications while the icon is not added are remembered and shown when it is added.
class ITrayBackend {
 public:
  virtual ~ITrayBackend() = default;
  virtual void Add(const QString& Tip, const QIcon& Icon) = 0;
  virtual void Remove() = 0;
  virtual void SetTip(const QString& Tip) = 0;
  virtual void SetIcon(const QIcon& Icon) = 0;
  // Replaces a balloon still shown.
  virtual void ShowBalloon(const QString& Title, const QString& Text) = 0;
  // Takes a balloon that is still shown away; nothing when none is.
  virtual void HideBalloon() = 0;

  // Mouse activity over the icon, as the mouse message a click gives.
  std::function<void(std::uint32_t MouseMessage)> OnMouse;
};

// The desktop's notification area (StatusNotifierItem or the X11 tray, through Qt) with the
// balloons shown by the desktop's notification service, which lets a balloon be replaced and
// withdrawn; without such a service Qt's own message is used. Where no notification area
// exists, nothing appears and nothing fails.
std::unique_ptr<ITrayBackend> MakeSystemTrayBackend();

// The mouse message a click on the icon gives; 0 for what the main window does not look at.
std::uint32_t TrayActivationToMouseMessage(QSystemTrayIcon::ActivationReason Reason);

// The two images of the tray: idle at index 0, active at index 1.
using TTrayImages = std::array<QIcon, 2>;

// The program's icon in the notification area: tooltip, idle or active image, and information
// balloons that are taken away again after three seconds. GUI thread only.
class TTrayIcon {
 public:
  static constexpr int TipLength = 63;
  static constexpr int BalloonTitleLength = 63;
  static constexpr int BalloonTextLength = 255;
  static constexpr int BalloonTime = 3000;

  explicit TTrayIcon(std::unique_ptr<ITrayBackend> Backend);
  // Removes the icon.
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Once: mouse activity is then posted to Wnd as WM_TRAYICON (wParam 0, lParam the mouse
  // message); the tooltip is the application's title and the image its window icon. A second
  // call does nothing. Does not add the icon.
  void Init(IMessageLoop& Loop, HWND Wnd, const TTrayImages& Images);
  void Show();
  void Hide();
  // The first 63 characters.
  void SetHint(const std::string& Text);
  void SetActiveIcon(bool Active);
  // Title cut to 63 characters, text to 255; the balloon goes after three seconds, or with
  // the icon. Nothing while the icon is not shown.
  void ShowBalloon(const std::string& Title, const std::string& Text);
  void HideBalloon();
  // The balloon timer's handler.
  void BalloonTimerTimer();

  // Asked right before the icon is added, so that it comes with a current tooltip.
  std::function<void()> BeforeAdd;

  bool Added() const { return FAdded; }
  bool Initialized() const { return FInitialized; }
  const QString& Tip() const { return FTip; }
  const QIcon& Icon() const { return FIcon; }
  const QTimer& BalloonTimer() const { return FBalloonTimer; }

 private:
  std::unique_ptr<ITrayBackend> Backend;
  bool FAdded = false;
  bool FInitialized = false;
  IMessageLoop* Loop = nullptr;
  HWND Wnd = 0;
  TTrayImages Images;
  QString FTip;
  QIcon FIcon;
  QTimer FBalloonTimer;
};

// Text cut to at most MaxLength characters (code points); a character is never split.
QString TruncateCodePoints(const QString& Text, int MaxLength);
