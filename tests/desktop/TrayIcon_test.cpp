// The tray icon: adding and removing, tooltip and image kept while hidden, the limits of its
// texts, the balloon's three seconds, mouse activity posted to the main window; and the
// desktop backend's balloons on a notification service (replaced, withdrawn, escaped).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPixmap>
#include <QTest>

#include <string>
#include <vector>

#include "desktop/mainwindow/MyTrayIcon.h"
#include "kit/DBusRig.h"
#include "kit/FakeMessageLoop.h"
#include "system/MyWindowMessages.h"

namespace {

// Drives the tray icon against a fake backend that writes each request to a log, and drives the
// desktop backend against a mocked notification service on a private bus. In the first half a test
// acts on the tray and compares the log since the last look with the expected lines, so order and
// repeats count as well as content. In the second half a test waits until the service has a call
// and its reply has been handled before it goes on, because the backend learns a balloon's id only
// from the reply.
QIcon Coloured(Qt::GlobalColor Colour) {
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Colour);
  return QIcon(Pixmap);
}

// Records what the tray icon asks of the notification area, naming icons by their role.
class TFakeBackend : public ITrayBackend {
 public:
  explicit TFakeBackend(std::vector<std::string>& Log) : Log(Log) {}
  std::vector<std::pair<QIcon, std::string>> Names;

  // Compares cache keys, which copies of one QIcon share, as QIcon has no equality operator. An
  // icon that is not in Names comes out as "?" and so shows up in the compared log.
  std::string Name(const QIcon& Icon) const {
    for (const auto& [Known, Name] : Names)
      if (Known.cacheKey() == Icon.cacheKey())
        return Name;
    return "?";
  }
  void Add(const QString& Tip, const QIcon& Icon) override {
    Log.push_back("add " + Tip.toStdString() + " " + Name(Icon));
  }
  void Remove() override { Log.push_back("remove"); }
  void SetTip(const QString& Tip) override { Log.push_back("tip " + Tip.toStdString()); }
  void SetIcon(const QIcon& Icon) override { Log.push_back("icon " + Name(Icon)); }
  void ShowBalloon(const QString& Title, const QString& Text) override {
    Log.push_back("balloon " + Title.toStdString() + "|" + Text.toStdString());
  }
  void HideBalloon() override { Log.push_back("hide balloon"); }

 private:
  std::vector<std::string>& Log;
};

struct TrayIconTest : ::testing::Test {
  void SetUp() override {
    // Set before the tray is made, since the tests expect the tray to start out with the
    // application's window icon.
    QApplication::setWindowIcon(AppIcon);
    auto Owned = std::make_unique<TFakeBackend>(Log);
    // The tray takes over the backend on construction, so this plain pointer is good only as long
    // as Tray lives.
    Backend = Owned.get();
    Backend->Names = {{AppIcon, "app"}, {Images[0], "idle"}, {Images[1], "active"}};
    Tray = std::make_unique<TTrayIcon>(std::move(Owned));
  }
  // The log since the last call.
  std::vector<std::string> Take() { return std::exchange(Log, {}); }

  QIcon AppIcon = Coloured(Qt::blue);
  TTrayImages Images = {Coloured(Qt::gray), Coloured(Qt::green)};
  // Declared before Tray and therefore destroyed after it: a tray that still shows its icon logs a
  // "remove" on its way out, and the backend writes through a reference to this vector.
  std::vector<std::string> Log;
  TFakeBackend* Backend = nullptr;
  std::unique_ptr<TTrayIcon> Tray;
  TFakeMessageLoop Loop;
};

using TLog = std::vector<std::string>;

TEST_F(TrayIconTest, InitTakesTitleAndIconOnceAndAddsNothing) {
  std::vector<std::pair<HWND, std::intptr_t>> Posted;
  auto Window = [&](HWND& Wnd) {
    // The handler refers to the caller's variable and not to a copy, because the handle is
    // assigned only after AllocateHWnd has returned. First and Second must therefore outlive the
    // messages.
    Wnd = Loop.AllocateHWnd([&Posted, &Wnd](TMessage& M) {
      if (M.Msg == WM_TRAYICON && M.WParam == 0)
        Posted.push_back({Wnd, M.LParam});
    });
  };
  HWND First = 0, Second = 0;
  Window(First);
  Window(Second);

  Tray->Init(Loop, First, Images);
  EXPECT_TRUE(Tray->Initialized());
  EXPECT_FALSE(Tray->Added());
  EXPECT_EQ(Tray->Tip(), "Korvane");
  EXPECT_EQ(Tray->Icon().cacheKey(), AppIcon.cacheKey());
  EXPECT_FALSE(Tray->BalloonTimer().isActive());
  EXPECT_TRUE(Tray->BalloonTimer().isSingleShot());
  EXPECT_EQ(Tray->BalloonTimer().interval(), 3000);
  EXPECT_EQ(Take(), TLog{});

  // A second Init keeps the first one's window, images and tooltip.
  Tray->SetHint("Ready");
  const TTrayImages Other = {Coloured(Qt::red), Coloured(Qt::yellow)};
  Tray->Init(Loop, Second, Other);
  EXPECT_EQ(Tray->Tip(), "Ready");
  Tray->SetActiveIcon(true);
  Tray->Show();
  // The tooltip and image go to the backend even while the icon is hidden, and the add then
  // repeats the current values. "active" is the image from the first Init; one taken from the
  // second would be logged as "?".
  EXPECT_EQ(Take(), (TLog{"tip Ready", "icon active", "add Ready active"}));

  Backend->OnMouse(WM_RBUTTONUP);
  Backend->OnMouse(WM_LBUTTONUP);
  // Clicks are posted and not delivered at once, so Posted stays empty until the loop has run.
  // Both entries name First, which shows that the second Init did not take over the window.
  Loop.runUntilIdle();
  EXPECT_EQ(Posted, (std::vector<std::pair<HWND, std::intptr_t>>{{First, WM_RBUTTONUP},
                                                                 {First, WM_LBUTTONUP}}));
}

TEST_F(TrayIconTest, ShowAndHideAddAndRemoveOnlyWhenTheStateChanges) {
  Tray->Init(Loop, 1, Images);
  const struct {
    const char* Steps;
    TLog Expected;
  } Cases[] = {
      {"SS", {"add Korvane app"}},
      {"H", {}},
      {"SHHS", {"add Korvane app", "remove", "add Korvane app"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Steps);
    // Each case starts hidden with an empty log. The case before may have left the icon shown, as
    // "SS" does, and the "remove" this causes must not count for the next one.
    Tray->Hide();
    Take();
    // S shows and H hides. "SHHS" gives an add, a remove, nothing for the second H, and another
    // add.
    for (const char* Step = Case.Steps; *Step; ++Step)
      *Step == 'S' ? Tray->Show() : Tray->Hide();
    EXPECT_EQ(Take(), Case.Expected);
  }
  // Going away takes the icon with it.
  Tray->Show();
  Take();
  Tray.reset();
  EXPECT_EQ(Take(), TLog{"remove"});
}

TEST_F(TrayIconTest, ChangesWhileHiddenAreShownWhenTheIconComesBack) {
  Tray->Init(Loop, 1, Images);
  Tray->Show();
  Tray->Hide();
  Take();
  Tray->SetHint("Started");
  Tray->SetActiveIcon(true);
  Tray->Show();
  EXPECT_EQ(Take(), (TLog{"tip Started", "icon active", "add Started active"}));
  Tray->SetActiveIcon(false);
  EXPECT_EQ(Take(), TLog{"icon idle"});
}

TEST_F(TrayIconTest, TextsAreCutToTheirLimitsWithoutSplittingACharacter) {
  Tray->Init(Loop, 1, Images);
  const std::string E = "\xC3\xA9";             // é, two bytes
  const std::string Clef = "\xF0\x9D\x84\x9E";  // outside the BMP: a surrogate pair in Qt
  auto Repeat = [](const std::string& S, int N) {
    std::string R;
    for (int I = 0; I < N; ++I)
      R += S;
    return R;
  };
  // The limit counts code points, not bytes or UTF-16 units. Sixty-two letters and a clef make 63,
  // so the clef stays whole although it takes two units in a QString. After 63 letters there is no
  // room left and both of its units go.
  const struct {
    std::string Text;
    int Limit;
    std::string Expected;
  } Cases[] = {
      {Repeat("a", 62), 63, Repeat("a", 62)},
      {Repeat("a", 63), 63, Repeat("a", 63)},
      {Repeat("a", 64), 63, Repeat("a", 63)},
      {Repeat(E, 70), 63, Repeat(E, 63)},
      {Repeat("a", 62) + Clef + "b", 63, Repeat("a", 62) + Clef},
      {Repeat("a", 63) + Clef, 63, Repeat("a", 63)},
      {Repeat(Clef, 300), 255, Repeat(Clef, 255)},
      {"", 63, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    EXPECT_EQ(TruncateCodePoints(QString::fromStdString(Case.Text), Case.Limit).toStdString(),
              Case.Expected);
  }

  Tray->SetHint("Started\r\nCountdown: 0:00:05");
  // The carriage return is dropped, so a CR LF pair reaches the backend as a single line feed.
  EXPECT_EQ(Take(), (TLog{"tip Started\nCountdown: 0:00:05"}));

  Tray->Show();
  Tray->SetHint(Repeat("t", 70));
  // The title shares the tooltip's limit of 63, while the body may have 255: 70 letters come out
  // as 63 and 300 accented ones as 255.
  Tray->ShowBalloon(Repeat("T", 70), Repeat(E, 300));
  EXPECT_EQ(Take(), (TLog{"add Started\nCountdown: 0:00:05 app", "tip " + Repeat("t", 63),
                          "balloon " + Repeat("T", 63) + "|" + Repeat(E, 255)}));
  // The same text again tells the notification area nothing.
  Tray->SetHint(Repeat("t", 64));
  // These 64 letters are cut to the same 63 as the 70 before them, so it is the cut text that
  // decides whether anything changed.
  EXPECT_EQ(Take(), TLog{});
}

TEST_F(TrayIconTest, ABalloonIsClearedOnceThreeSecondsAfterTheLastOne) {
  Tray->Init(Loop, 1, Images);
  Tray->Show();
  Take();
  Tray->ShowBalloon("Started", "Events have been started.");
  EXPECT_TRUE(Tray->BalloonTimer().isActive());
  Tray->ShowBalloon("Stopped", "Events have been stopped.");
  EXPECT_TRUE(Tray->BalloonTimer().isActive());
  // The timer runs on real time, so part of its 3000 ms may already be gone. Asking for more than
  // 2000 leaves room for a slow run.
  EXPECT_GT(Tray->BalloonTimer().remainingTime(), 2000);
  EXPECT_EQ(Take(), (TLog{"balloon Started|Events have been started.",
                          "balloon Stopped|Events have been stopped."}));

  // Calls the timer's handler directly instead of waiting three seconds. The handler itself has to
  // stop the timer, or the balloon would be cleared again when the timer ran out.
  Tray->BalloonTimerTimer();
  EXPECT_FALSE(Tray->BalloonTimer().isActive());
  QCoreApplication::processEvents();
  EXPECT_EQ(Take(), TLog{"hide balloon"});

  // Taken away directly, the balloon is not cleared a second time later.
  Tray->ShowBalloon("Finished", "Actions have been executed.");
  Tray->HideBalloon();
  EXPECT_FALSE(Tray->BalloonTimer().isActive());
  EXPECT_EQ(Take(), (TLog{"balloon Finished|Actions have been executed.", "hide balloon"}));
}

TEST_F(TrayIconTest, AnIconNotShownShowsNoBalloonAndTakesItsBalloonAlong) {
  Tray->Init(Loop, 1, Images);
  // Never shown ("Never show Tray Icon"): no balloon and no notification, nothing to clear.
  Tray->ShowBalloon("Started", "Events have been started.");
  EXPECT_FALSE(Tray->BalloonTimer().isActive());
  EXPECT_EQ(Take(), TLog{});

  // Hidden while a balloon is up: the balloon goes with the icon, and only once.
  Tray->Show();
  Tray->ShowBalloon("Stopped", "Events have been stopped.");
  Tray->Hide();
  EXPECT_FALSE(Tray->BalloonTimer().isActive());
  Tray->ShowBalloon("Finished", "Actions have been executed.");
  // The balloon is withdrawn before the icon is removed. The one asked for after Hide leaves no
  // line at all.
  EXPECT_EQ(Take(), (TLog{"add Korvane app", "balloon Stopped|Events have been stopped.",
                          "hide balloon", "remove"}));
}

// Pins the message numbers as literals, so a changed constant cannot pass unnoticed. A reason with
// no mouse message of its own gives 0.
TEST(TrayActivation, ClicksBecomeTheMouseMessagesTheWindowReads) {
  const struct {
    QSystemTrayIcon::ActivationReason Reason;
    std::uint32_t Message;
  } Cases[] = {
      {QSystemTrayIcon::Trigger, 514}, {QSystemTrayIcon::DoubleClick, 515},
      {QSystemTrayIcon::Context, 517}, {QSystemTrayIcon::MiddleClick, 520},
      {QSystemTrayIcon::Unknown, 0},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TrayActivationToMouseMessage(Case.Reason), Case.Message) << Case.Reason;
}

// ---------------------------------------------------------------------------------------------
// Balloons on the desktop's notification service

using TCalls = std::vector<TDBusCallRecord>;

// The tests call Start themselves instead of relying on SetUp, because the service's parameters
// differ by case. The service is started first and the backend is made after it.
struct NotificationsTest : ::testing::Test {
  void Start(const std::string& Parameters = "") {
    Mock = &TDBusRig::Shared().StartTemplate("notification_daemon", Parameters);
    // Lets the service withdraw a balloon by itself, as when the user dismisses it.
    Mock->AddMethod("", "DismissByUser", "u", "",
                    "self.EmitSignal('', 'NotificationClosed', 'uu', [args[0], 2])");
    Backend = MakeSystemTrayBackend();
  }
  // Lets go of the backend while the service is still there, and only then stops the service. Mock
  // is null if a test never got as far as starting it.
  void TearDown() override {
    Backend.reset();
    if (Mock)
      Mock->Stop();
  }
  // Waits until every reply to what the backend sent has been handled: a later call on the
  // same connection is answered after them.
  void Settle() {
    QDBusMessage Ping = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetServerInformation");
    QDBusConnection::sessionBus().call(Ping);
    // Replies that came in while the call blocked are handed over by the event loop. Several
    // rounds let work that one round queues run in the next.
    for (int I = 0; I < 5; ++I)
      QCoreApplication::processEvents();
  }
  // True once the service has recorded at least Count calls, false after five seconds. This says
  // that the request arrived, not that the backend has seen the reply, which is why Settle usually
  // follows.
  bool WaitForCalls(const std::string& Method, std::size_t Count) {
    return QTest::qWaitFor([&] { return Mock->Calls(Method).size() >= Count; }, 5000);
  }
  // Keeps the calls in the order they arrived and leaves out others, such as the
  // GetServerInformation that Settle sends.
  TCalls NotifyAndClose() {
    TCalls Result;
    for (const auto& Call : Mock->Calls())
      if (Call.Method == "Notify" || Call.Method == "CloseNotification")
        Result.push_back(Call);
    return Result;
  }
  // The call as the mock records it, with each argument as text. Replaces is the id of the balloon
  // to take over, where "0" asks for a new one; the final "-1" leaves the display time to the
  // service.
  static TDBusCallRecord Notify(const std::string& Replaces, const std::string& Title,
                                const std::string& Body) {
    return {"Notify", {"Korvane", Replaces, "dialog-information", Title, Body, "[]", "{}", "-1"}};
  }

  TDBusMock* Mock = nullptr;
  std::unique_ptr<ITrayBackend> Backend;
};

TEST_F(NotificationsTest, ASecondBalloonReplacesTheFirstAndHidingWithdrawsIt) {
  Start();
  Backend->ShowBalloon("Started", "Events have been started.");
  ASSERT_TRUE(WaitForCalls("Notify", 1));
  Settle();
  Backend->ShowBalloon("Stopped", "Events have been stopped.");
  ASSERT_TRUE(WaitForCalls("Notify", 2));
  Settle();
  Backend->HideBalloon();
  ASSERT_TRUE(WaitForCalls("CloseNotification", 1));
  Settle();
  // Withdrawn, so the next one is a new balloon.
  Backend->ShowBalloon("Finished", "Actions have been executed.");
  ASSERT_TRUE(WaitForCalls("Notify", 3));
  Settle();
  Backend->HideBalloon();
  Backend->HideBalloon();
  ASSERT_TRUE(WaitForCalls("CloseNotification", 2));
  Settle();
  // The first balloon gets id 1, and the second passes 1 to replace it and keeps that id, so the
  // first close names 1. After the withdrawal the next balloon asks with 0 again and gets 2. The
  // second of the two hides in a row sends nothing.
  EXPECT_EQ(NotifyAndClose(), (TCalls{Notify("0", "Started", "Events have been started."),
                                      Notify("1", "Stopped", "Events have been stopped."),
                                      {"CloseNotification", {"1"}},
                                      Notify("0", "Finished", "Actions have been executed."),
                                      {"CloseNotification", {"2"}}}));
}

TEST_F(NotificationsTest, ABalloonHiddenBeforeItsIdArrivesIsStillWithdrawn) {
  Start();
  Backend->ShowBalloon("Started", "Events have been started.");
  // No events are processed between the two calls, so the reply with the id has not been handled
  // yet. The hide has to be remembered and sent once id 1 is known.
  Backend->HideBalloon();
  ASSERT_TRUE(WaitForCalls("CloseNotification", 1));
  Settle();
  EXPECT_EQ(NotifyAndClose(), (TCalls{Notify("0", "Started", "Events have been started."),
                                      {"CloseNotification", {"1"}}}));
}

TEST_F(NotificationsTest, ABalloonTheUserDismissedIsNotReplacedButShownAnew) {
  Start();
  Backend->ShowBalloon("Started", "Events have been started.");
  ASSERT_TRUE(WaitForCalls("Notify", 1));
  Settle();
  // Makes the service report balloon 1 as closed, and the Settle after it lets that signal reach
  // the backend. From then on the id is dead: the next Notify carries 0, and the later close names
  // 2.
  TDBusRig::Shared().Send("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications", "DismissByUser", {"uint32:1"});
  Settle();
  Backend->ShowBalloon("Stopped", "Events have been stopped.");
  ASSERT_TRUE(WaitForCalls("Notify", 2));
  Settle();
  Backend->HideBalloon();
  ASSERT_TRUE(WaitForCalls("CloseNotification", 1));
  EXPECT_EQ(NotifyAndClose(), (TCalls{Notify("0", "Started", "Events have been started."),
                                      Notify("0", "Stopped", "Events have been stopped."),
                                      {"CloseNotification", {"2"}}}));
}

// With the service's default capabilities the characters <, > and & in the body are escaped and
// quotes are left alone. With only "body" and "actions" offered, the body goes out unchanged. The
// title is sent as it is in both cases.
TEST_F(NotificationsTest, BodiesAreEscapedOnlyForServicesThatRenderMarkup) {
  const struct {
    const char* Parameters;
    const char* Body;
  } Cases[] = {
      {"", "a&lt;b&gt; &amp; \"c\""},
      {R"({"capabilities": "body actions"})", "a<b> & \"c\""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Parameters);
    Start(Case.Parameters);
    Backend->ShowBalloon("Title <i>", "a<b> & \"c\"");
    ASSERT_TRUE(WaitForCalls("Notify", 1));
    EXPECT_EQ(Mock->Calls("Notify"), TCalls{Notify("0", "Title <i>", Case.Body)});
    TearDown();
    // The framework calls TearDown once more after the test. With Mock null and the backend
    // already gone, that call does nothing.
    Mock = nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before the first bus connection of the process: it must reach the private bus only.
  bool Listing = false;
  // Looked for by hand because GoogleTest has not parsed the arguments yet. Listing the tests
  // needs no bus, so none is started for it.
  for (int I = 1; I < argc; ++I)
    Listing = Listing || std::string(argv[I]) == "--gtest_list_tests";
  if (!Listing)
    TDBusRig::Shared();
  QApplication App(argc, argv);
  QApplication::setApplicationName("Korvane");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
