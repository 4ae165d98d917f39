/*
 * Runs the window, process, processor-load and media-player routines against surroundings the
 * tests own. Window tests change plain X11 windows over a connection of their own, so the routines
 * meet each change as another program's, and XSync puts it on the server before the next look.
 * Several also compare a long-lived TX11Windows with one opened afresh, which shows up anything
 * kept too long. Process tests start children or use a made-up /proc, and player tests use mocks
 * on a private bus. The X server, the environment and the platform in use are shared, so tests set
 * the state they need first.
 */
#include "system/MyModulesWindows.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kit/DBusRig.h"
#include "kit/Files.h"
#include "kit/ProcRoot.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "kit/XvfbRig.h"
#include "platform/Exception.h"
#include "platform/MaskMatcher.h"
#include "platform/Process.h"
#include "platform/X11Windows.h"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Windows, on a private X server; each test runs once bare and once under openbox.

TXvfbRig& Rig() {
  // Started at the first call and shared by the tests until the process ends, so a test must set
  // the manager it wants instead of counting on the one before.
  static TXvfbRig Instance;
  return Instance;
}

// Plain Xlib windows on a connection of the test's own, with exactly the properties asked for.
class TTestWindows {
 public:
  // What one window is to look like. The methods change a copy, so they chain, as in
  // Win("old").Net("new"), and leave the original alone.
  struct TSpec {
    std::string WmName;   // WM_NAME as STRING (Latin-1 bytes)
    std::string NetName;  // _NET_WM_NAME as UTF8_STRING, when not empty
    bool Mapped = true;
    const char* WindowType = nullptr;  // _NET_WM_WINDOW_TYPE_...
    bool SkipTaskbar = false;
    bool OverrideRedirect = false;
    // Every window takes the polite close: a manager kills the client of one that does not.
    bool TakesDelete = true;

    TSpec Net(std::string N) const {
      auto C = *this;
      C.NetName = std::move(N);
      return C;
    }
    TSpec Unmapped() const {
      auto C = *this;
      C.Mapped = false;
      return C;
    }
    TSpec Type(const char* T) const {
      auto C = *this;
      C.WindowType = T;
      return C;
    }
    TSpec Skip() const {
      auto C = *this;
      C.SkipTaskbar = true;
      return C;
    }
    TSpec Override() const {
      auto C = *this;
      C.OverrideRedirect = true;
      return C;
    }
    TSpec NoDelete() const {
      auto C = *this;
      C.TakesDelete = false;
      return C;
    }
  };
  static TSpec Win(std::string WmName) {
    TSpec S;
    S.WmName = std::move(WmName);
    return S;
  }

  TTestWindows() : Dpy(XOpenDisplay(Rig().Display().c_str())) {}
  ~TTestWindows() {
    for (Window W : Made)
      XDestroyWindow(Dpy, W);
    XCloseDisplay(Dpy);
  }

  Atom A(const char* Name) { return XInternAtom(Dpy, Name, False); }

  // The properties go on before the window is mapped, because a manager reads them when it takes
  // the window in.
  Window Make(const TSpec& S) {
    XSetWindowAttributes Attr{};
    Attr.override_redirect = S.OverrideRedirect;
    Window W = XCreateWindow(Dpy, DefaultRootWindow(Dpy), 10, 10, 200, 100, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect, &Attr);
    if (!S.WmName.empty())
      XStoreName(Dpy, W, S.WmName.c_str());
    if (!S.NetName.empty())
      XChangeProperty(Dpy, W, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(S.NetName.data()),
                      static_cast<int>(S.NetName.size()));
    if (S.WindowType) {
      Atom T = A(S.WindowType);
      // Format 32 data is handed to Xlib as an array of long, which Atom is, even where long has
      // 64 bits.
      XChangeProperty(Dpy, W, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&T), 1);
    }
    if (S.SkipTaskbar) {
      Atom T = A("_NET_WM_STATE_SKIP_TASKBAR");
      XChangeProperty(Dpy, W, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&T), 1);
    }
    if (S.TakesDelete) {
      Atom Del = A("WM_DELETE_WINDOW");
      XSetWMProtocols(Dpy, W, &Del, 1);
    }
    if (S.Mapped)
      XMapWindow(Dpy, W);
    // Waits until the server has done it all, so other connections see the finished window.
    XSync(Dpy, False);
    Made.push_back(W);
    return W;
  }

  // Takes the window out of Made as well, so the destructor does not destroy it a second time;
  // Xlib's default handler ends the process on such an error.
  void Destroy(Window W) {
    XDestroyWindow(Dpy, W);
    Made.erase(std::remove(Made.begin(), Made.end(), W), Made.end());
  }

  // True once the window has been asked to close with WM_DELETE_WINDOW.
  bool WaitForCloseRequest(Window W) {
    // Works through the events waiting on the test's own connection and drops those that are not
    // the request. A WM_DELETE_WINDOW request is a ClientMessage, which reaches the window's
    // creator without being selected.
    return WaitUntil(
        [&] {
          while (XPending(Dpy)) {
            XEvent E;
            XNextEvent(Dpy, &E);
            if (E.type == ClientMessage && E.xclient.window == W &&
                E.xclient.message_type == A("WM_PROTOCOLS") &&
                static_cast<Atom>(E.xclient.data.l[0]) == A("WM_DELETE_WINDOW"))
              return true;
          }
          return false;
        },
        std::chrono::seconds(10));
  }

  Display* Dpy;

 private:
  std::vector<Window> Made;
};

std::vector<std::string> Titles(const TWindowTitleList& L) {
  std::vector<std::string> Out;
  for (const auto& I : L)
    Out.push_back(I.Title);
  return Out;
}

class WindowsTest : public ::testing::TestWithParam<bool> {
 public:
  static TTestWindows::TSpec Win(std::string WmName) {
    return TTestWindows::Win(std::move(WmName));
  }

 protected:
  void SetUp() override {
    // Starts the private server before any routine connects; the reset then drops a connection
    // left by an earlier test.
    Rig();
    ResetWindowConnection();
    if (GetParam())
      Rig().StartWindowManager();
    else
      Rig().StopWindowManager();
    ASSERT_TRUE(WindowListAvailable());
  }

  // Waits until the listed titles are Expected (a manager takes a moment to manage windows).
  TWindowTitleList WaitForList(const std::vector<std::string>& Expected) {
    // Returns the last list read even when the time runs out, so the caller's check shows what was
    // there instead.
    TWindowTitleList L;
    WaitUntil(
        [&] {
          GetWindowTitles(L);
          return Titles(L) == Expected;
        },
        std::chrono::seconds(10));
    return L;
  }

  TTestWindows X;
  // As while a Window event runs: the routines keep what they read.
  std::shared_ptr<void> Watch = KeepWindowsWatched();
};

TEST_P(WindowsTest, ListsShownApplicationWindowsTopmostFirst) {
  Window Alpha = X.Make(Win("Alpha Notepad"));
  // The hint name wins over the old one.
  Window Beta = X.Make(Win("beta old").Net("Beta \xE2\x80\x93 notepad"));
  // A Latin-1 byte: 0xE9 in WM_NAME must come back as the UTF-8 pair C3 A9.
  Window Cafe = X.Make(Win("Caf\xE9"));
  Window Twin1 = X.Make(Win("Twin"));
  Window Twin2 = X.Make(Win("Twin"));
  X.Make(Win("Hidden").Unmapped());
  X.Make(Win("Utility").Type("_NET_WM_WINDOW_TYPE_UTILITY"));
  X.Make(Win("Dock").Type("_NET_WM_WINDOW_TYPE_DOCK"));
  X.Make(Win("Skipper").Skip());
  X.Make(Win("Popup").Override());
  X.Make(Win(" \t "));
  X.Make(Win(""));
  Window Dialog = X.Make(Win("Dialog").Type("_NET_WM_WINDOW_TYPE_DIALOG"));

  // Newest first, since a new window opens on top. The dialog counts as an application window; the
  // utility and dock ones do not.
  const std::vector<std::string> Expected = {
      "Dialog", "Twin", "Twin", "Caf\xC3\xA9", "Beta \xE2\x80\x93 notepad", "Alpha Notepad"};
  TWindowTitleList L = WaitForList(Expected);
  ASSERT_EQ(Titles(L), Expected);
  std::vector<TWindowHandle> Handles;
  for (const auto& I : L)
    Handles.push_back(I.Wnd);
  EXPECT_EQ(Handles, (std::vector<TWindowHandle>{Dialog, Twin2, Twin1, Cafe, Beta, Alpha}));
  EXPECT_EQ(GetWindowTitle(Beta), "Beta \xE2\x80\x93 notepad");

  // The list is cleared first.
  GetWindowTitles(L);
  // Without the clearing there would be 12 entries, six from each call.
  EXPECT_EQ(L.size(), Expected.size());
}

TEST_P(WindowsTest, FindsByExactTitleOrByMask) {
  Window Alpha = X.Make(Win("Alpha Notepad"));
  Window Beta = X.Make(Win("Beta notepad"));
  Window Hidden = X.Make(Win("Hidden One").Unmapped());
  Window Tool = X.Make(Win("Tool One").Type("_NET_WM_WINDOW_TYPE_UTILITY"));
  Window Set = X.Make(Win("Set [x] title"));
  WaitForList({"Set [x] title", "Beta notepad", "Alpha Notepad"});

  // From the top the shown windows are Set, Beta and Alpha, which decides between several matches:
  // "[ab]*" fits Beta and Alpha and takes Beta, "[!b]*" fits Set and Alpha and takes Set. Only "*"
  // or "?" makes a text a mask, and a mask skips the hidden and the tool window that an exact
  // title finds.
  const std::pair<const char*, TWindowHandle> Cases[] = {
      {"", 0},
      {"   ", 0},
      // Masks: the topmost shown application window whose whole title fits, any case.
      {"*notepad", Beta},
      {"*NOTEPAD", Beta},
      {"Alpha*", Alpha},
      {"?lpha Notepad", Alpha},
      {"[ab]*", Beta},
      {"[!b]*", Set},
      {"Hidden*", 0},
      {"Tool*", 0},
      {"*pad!", 0},
      // Exact: the whole title, case included, hidden and tool windows too.
      {"Alpha Notepad", Alpha},
      {"alpha notepad", 0},
      {"Alpha", 0},
      {"Hidden One", Hidden},
      {"Tool One", Tool},
      // Brackets without "*" or "?" are no mask.
      {"Set [x] title", Set},
      {"Set [!y] title", 0},
  };
  for (const auto& [Text, Wnd] : Cases) {
    EXPECT_EQ(FindWindowByTitle(Text), Wnd) << Text;
    EXPECT_EQ(WindowExists(Text), Wnd != 0) << Text;
  }
}

TEST_P(WindowsTest, InvalidMaskRaisesWithTheMaskAndPosition) {
  X.Make(Win("Something"));
  // The "+" turns each lambda into a plain function pointer, so that the list has one element
  // type.
  for (auto Call : {+[](const std::string& T) { FindWindowByTitle(T); },
                    +[](const std::string& T) { WindowExists(T); },
                    +[](const std::string& T) { CloseWindowByTitle(T); }}) {
    try {
      Call("*[abc");
      ADD_FAILURE() << "no error";
    } catch (const EMaskException& E) {
      // Position 6 is one past the five characters: the set was still open when the text ended.
      EXPECT_STREQ(E.what(), "'*[abc' is an invalid mask at (6)");
    }
  }
}

TEST_P(WindowsTest, ClosesTheFirstMatchPolitely) {
  Window Older = X.Make(Win("Report 1"));
  Window Newer = X.Make(Win("Report 2"));
  WaitForList({"Report 2", "Report 1"});
  // Both titles fit, and the upper one is asked. The test's windows do not act on the request, so
  // "Report 1" and "Report 2" both stay open.
  CloseWindowByTitle("Report*");
  EXPECT_TRUE(X.WaitForCloseRequest(Newer));
  CloseWindowByTitle("Report 1");
  EXPECT_TRUE(X.WaitForCloseRequest(Older));
  // Nothing to close: nothing happens, nothing raises.
  CloseWindowByTitle("");
  CloseWindowByTitle("No such window");
}

TEST_P(WindowsTest, TitlesAreCutAt255Characters) {
  // 300 characters in 600 bytes; the cut at 255 characters leaves 510 bytes, so a cut by bytes
  // would show.
  std::string Long;
  for (int I = 0; I < 300; ++I)
    Long += "\xC3\xA9";
  Window W = X.Make(Win("").Net(Long));
  std::string Cut;
  for (int I = 0; I < 255; ++I)
    Cut += "\xC3\xA9";
  WaitForList({Cut});
  EXPECT_EQ(GetWindowTitle(W), Cut);
  // The exact lookup compares the whole title.
  EXPECT_EQ(FindWindowByTitle(Long), W);
  EXPECT_EQ(FindWindowByTitle(Cut), 0u);
  EXPECT_EQ(GetWindowTitle(0), "");
}

// What the layer keeps must never go stale: after each change, the long-lived connection sees
// exactly what a connection opened afresh sees.

using TView = std::vector<std::tuple<TXWindow, std::string, bool, bool>>;

// Order, ids, full titles and both flags go into the view, so a difference in any of them counts.
TView View(TX11Windows& Windows) {
  TView Out;
  for (const auto& W : Windows.TopLevelWindows())
    Out.emplace_back(W.Window, W.FullTitle, W.Visible, W.Tool);
  return Out;
}

std::string Show(const TView& V) {
  std::string Out;
  for (const auto& [W, Title, Visible, Tool] : V)
    Out += std::to_string(W) + " '" + Title + "'" + (Visible ? " shown" : "") +
           (Tool ? " tool" : "") + "\n";
  return Out;
}

// A manager may still be at work: the two must settle on the same view.
void ExpectSameAsAFreshLook(TX11Windows& Kept) {
  TView Fresh, Old;
  // Each try opens a new connection, which can have kept nothing, and reads both views again,
  // because a manager's late change could fall between the two readings.
  const bool Same = WaitUntil(
      [&] {
        TX11Windows New(Rig().Display());
        Fresh = View(New);
        Old = View(Kept);
        return Old == Fresh;
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(Same) << "kept:\n" << Show(Old) << "fresh:\n" << Show(Fresh);
}

TEST_P(WindowsTest, ARenamedWindowIsFoundUnderItsNewNameAtOnce) {
  Window Plain = X.Make(Win("Draft 1"));
  Window Hinted = X.Make(Win("old hint").Net("Hinted 1"));
  WaitForList({"Hinted 1", "Draft 1"});
  TX11Windows Kept(Rig().Display());
  // This first look fills what Kept holds; without it the later comparisons would read everything
  // new and prove nothing.
  ASSERT_EQ(View(Kept).empty(), false);

  // No waiting: the change is on the server before the next look.
  XStoreName(X.Dpy, Plain, "Draft 2");
  const std::string Net = "Hinted 2";
  XChangeProperty(X.Dpy, Hinted, X.A("_NET_WM_NAME"), X.A("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Net.data()), static_cast<int>(Net.size()));
  XSync(X.Dpy, False);
  EXPECT_EQ(FindWindowByTitle("Draft 2"), Plain);
  EXPECT_EQ(FindWindowByTitle("Draft 1"), 0u);
  EXPECT_EQ(FindWindowByTitle("*hinted 2"), Hinted);
  EXPECT_EQ(FindWindowByTitle("*hinted 1"), 0u);
  EXPECT_EQ(GetWindowTitle(Hinted), "Hinted 2");

  // Without its hint the window goes by its old name again.
  XDeleteProperty(X.Dpy, Hinted, X.A("_NET_WM_NAME"));
  XSync(X.Dpy, False);
  EXPECT_EQ(FindWindowByTitle("old hint"), Hinted);
  EXPECT_EQ(FindWindowByTitle("*hinted*"), 0u);
  ExpectSameAsAFreshLook(Kept);

  // Hidden, shown again, turned into a tool window.
  XUnmapWindow(X.Dpy, Plain);
  XSync(X.Dpy, False);
  // With a manager the list may settle only after it has handled the unmapping.
  WaitForList({"old hint"});
  ExpectSameAsAFreshLook(Kept);
  XMapWindow(X.Dpy, Plain);
  XSync(X.Dpy, False);
  EXPECT_TRUE(
      WaitUntil([&] { return FindWindowByTitle("Draft*") == Plain; }, std::chrono::seconds(10)));
  ExpectSameAsAFreshLook(Kept);
  Atom Utility = X.A("_NET_WM_WINDOW_TYPE_UTILITY");
  XChangeProperty(X.Dpy, Plain, X.A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&Utility), 1);
  XSync(X.Dpy, False);
  // As a tool window it is out of reach for a mask, but still found by its exact title.
  EXPECT_EQ(FindWindowByTitle("Draft*"), 0u);
  EXPECT_EQ(FindWindowByTitle("Draft 2"), Plain);
  ExpectSameAsAFreshLook(Kept);
}

TEST_P(WindowsTest, AClosedWindowsIdMayComeBackAsAnotherWindow) {
  // xcb lets a client pick the id of a new window, so the freed id can be taken again at once.
  xcb_connection_t* C = xcb_connect(Rig().Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(C));
  const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
  const xcb_window_t W = xcb_generate_id(C);
  const auto Make = [&](const std::string& Title, bool Mapped) {
    xcb_create_window(C, XCB_COPY_FROM_PARENT, W, Root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(Title.size()), Title.data());
    if (Mapped)
      xcb_map_window(C, W);
    // Asking for any reply makes a round trip: once it is here, the server has handled the
    // requests before it. xcb hands over the reply for the caller to free.
    std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
  };
  Make("Old report", true);
  WaitForList({"Old report"});
  ASSERT_EQ(FindWindowByTitle("*report"), W);

  xcb_destroy_window(C, W);
  // Destroyed and made again before anyone looks, so a title or shown state kept by id would now
  // describe the wrong window.
  Make("New report", false);
  EXPECT_EQ(FindWindowByTitle("Old report"), 0u);
  EXPECT_EQ(FindWindowByTitle("New report"), W);
  EXPECT_EQ(GetWindowTitle(W), "New report");
  // The new window is not shown: whatever the manager still lists, no mask finds it.
  TX11Windows Kept(Rig().Display());
  ExpectSameAsAFreshLook(Kept);
  WaitForList({});
  EXPECT_EQ(FindWindowByTitle("*report"), 0u);

  xcb_map_window(C, W);
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
  WaitForList({"New report"});
  EXPECT_EQ(FindWindowByTitle("*report"), W);
  ExpectSameAsAFreshLook(Kept);
  xcb_destroy_window(C, W);
  xcb_disconnect(C);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutManager, WindowsTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Openbox" : "Bare"; });

TEST(WindowsWithoutManager, AWindowThatTakesNoCloseRequestIsLeftAlone) {
  Rig().StopWindowManager();
  TTestWindows X;
  Window W = X.Make(TTestWindows::Win("Stubborn").NoDelete());
  TX11Windows Direct(Rig().Display());
  // Without WM_DELETE_WINDOW among its protocols the window cannot be asked politely, so Close
  // reports failure and the title is still found afterwards.
  EXPECT_FALSE(Direct.Close(W));
  EXPECT_EQ(FindWindowByTitle("Stubborn"), W);
}

TEST(WindowsLostServer, ALostServerDoesNotEndTheProgram) {
  TXvfbRig Own;
  TX11Windows Direct(Own.Display());
  ASSERT_TRUE(Direct.Available());
  // The server goes away under an open connection, and no other answers under its name.
  if (!Own.StopServerHoldingDisplay())
    GTEST_SKIP() << "another test's server took the display number";
  // Xlib ends the process by default when its connection breaks, so returning from here counts as
  // much as the empty list.
  EXPECT_TRUE(Direct.TopLevelWindows().empty());
  EXPECT_EQ(Direct.Title(1), "");
  EXPECT_FALSE(Direct.Available());
}

TEST(WindowsWithoutDisplay, EverythingFailsQuietly) {
  Rig();
  std::string Saved = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  ResetWindowConnection();
  EXPECT_FALSE(WindowListAvailable());
  // The made-up entry shows that the list is emptied even when nothing can be read.
  TWindowTitleList L{{"stale", 1}};
  GetWindowTitles(L);
  EXPECT_TRUE(L.empty());
  EXPECT_EQ(FindWindowByTitle("*"), 0u);
  EXPECT_FALSE(WindowExists("Anything"));
  CloseWindowByTitle("Anything");
  EXPECT_EQ(GetWindowTitle(12345), "");
  // The mask is still checked.
  EXPECT_THROW(FindWindowByTitle("a*["), EMaskException);
  setenv("DISPLAY", Saved.c_str(), 1);
  ResetWindowConnection();
}

// Without a manager the test moves the windows itself: each change shows at the next look.
TEST(WindowsTreeChanges, RestackingAndReparentingShowAtOnce) {
  Rig().StopWindowManager();
  ResetWindowConnection();
  auto Watch = KeepWindowsWatched();
  TTestWindows X;
  Window Lower = X.Make(TTestWindows::Win("Lower"));
  Window Upper = X.Make(TTestWindows::Win("Upper"));
  TX11Windows Kept(Rig().Display());
  // One reading and no waiting: a change that shows late is an error here.
  const auto Listed = [] {
    TWindowTitleList L;
    GetWindowTitles(L);
    return Titles(L);
  };
  ASSERT_EQ(Listed(), (std::vector<std::string>{"Upper", "Lower"}));
  ASSERT_FALSE(View(Kept).empty());
  XRaiseWindow(X.Dpy, Lower);
  XSync(X.Dpy, False);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Lower", "Upper"}));
  // Both titles end in "er", so the answer depends on the new order.
  EXPECT_EQ(FindWindowByTitle("*er"), Lower);

  // A frame of our own making takes a client in, as a reparenting manager does; the client is
  // then found inside it.
  Window Frame = X.Make(TTestWindows::Win("Frame"));
  // WM_STATE holds two values, the state and an icon window (none here). A manager puts it on its
  // clients, and it marks Upper as the real window once that sits inside a frame.
  unsigned long State[2] = {NormalState, 0};
  XChangeProperty(X.Dpy, Upper, X.A("WM_STATE"), X.A("WM_STATE"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(State), 2);
  XSync(X.Dpy, False);
  ASSERT_EQ(Listed(), (std::vector<std::string>{"Frame", "Lower", "Upper"}));
  ExpectSameAsAFreshLook(Kept);
  XReparentWindow(X.Dpy, Upper, Frame, 0, 0);
  XSync(X.Dpy, False);
  // Upper takes the frame's place on top, and the frame itself is no longer listed.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Upper", "Lower"}));
  EXPECT_EQ(FindWindowByTitle("Frame"), 0u);
  ExpectSameAsAFreshLook(Kept);
  XReparentWindow(X.Dpy, Upper, DefaultRootWindow(X.Dpy), 0, 0);
  XSync(X.Dpy, False);
  // Reparenting puts the window on top of its new siblings, so Upper comes before Frame.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Upper", "Frame", "Lower"}));
  ExpectSameAsAFreshLook(Kept);
}

// The test plays the window manager itself, so each change is on the server at once: the
// check property naming a window that names itself, and the client list.
TEST(WindowsManagerChanges, TheManagersPropertiesAreFollowedAtOnce) {
  Rig().StopWindowManager();
  ResetWindowConnection();
  auto Watch = KeepWindowsWatched();
  TTestWindows X;
  Window Shown = X.Make(TTestWindows::Win("Shown"));
  Window Withdrawn = X.Make(TTestWindows::Win("Withdrawn").Unmapped());
  TX11Windows Kept(Rig().Display());
  const auto Listed = [] {
    TWindowTitleList L;
    GetWindowTitles(L);
    return Titles(L);
  };
  ASSERT_EQ(Listed(), std::vector<std::string>{"Shown"});
  EXPECT_FALSE(Kept.HasWindowManager());

  // The ids are unsigned long because Xlib expects format 32 data as long. An empty list leaves
  // the property there with no entries, which is not the same as deleting it.
  const auto SetWindows = [&](Window On, const char* Property, std::vector<unsigned long> Ids) {
    XChangeProperty(X.Dpy, On, X.A(Property), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(Ids.data()), static_cast<int>(Ids.size()));
  };
  const auto Manage = [&](Window W) {
    unsigned long State[2] = {NormalState, 0};
    XChangeProperty(X.Dpy, W, X.A("WM_STATE"), X.A("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(State), 2);
  };
  const Window Root = DefaultRootWindow(X.Dpy);
  // Unnamed and unmapped, so it does not turn up in the lists.
  Window Check = X.Make(TTestWindows::Win("").Unmapped());
  // A manager counts as present only if the root names a window and that window names itself. Both
  // sides are needed: a root property alone may be left over from one that has gone.
  SetWindows(Check, "_NET_SUPPORTING_WM_CHECK", {Check});
  SetWindows(Root, "_NET_SUPPORTING_WM_CHECK", {Check});
  Manage(Withdrawn);
  SetWindows(Root, "_NET_CLIENT_LIST", {Withdrawn});
  XSync(X.Dpy, False);
  // A managed window counts as shown by its state, mapped or not.
  EXPECT_TRUE(Kept.HasWindowManager());
  // Withdrawn comes from the client list; Shown is not in it but is mapped, and follows after.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Withdrawn", "Shown"}));
  ExpectSameAsAFreshLook(Kept);

  // The stacking list wins over the plain one.
  Manage(Shown);
  // The stacking list runs from bottom to top, so its last entry, Shown, is listed first.
  SetWindows(Root, "_NET_CLIENT_LIST_STACKING", {Withdrawn, Shown});
  XSync(X.Dpy, False);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Shown", "Withdrawn"}));
  XDeleteProperty(X.Dpy, Root, X.A("_NET_CLIENT_LIST_STACKING"));
  // With nothing in the client list Withdrawn is gone, although it keeps its WM_STATE; Shown
  // remains as a mapped window.
  SetWindows(Root, "_NET_CLIENT_LIST", {});
  XSync(X.Dpy, False);
  EXPECT_EQ(Listed(), std::vector<std::string>{"Shown"});

  // The manager goes and leaves its property behind: back to the bare tree.
  SetWindows(Root, "_NET_CLIENT_LIST", {Withdrawn});
  // The root still names the check window, but that no longer exists, so the client list set just
  // before must be ignored.
  X.Destroy(Check);
  XSync(X.Dpy, False);
  EXPECT_FALSE(Kept.HasWindowManager());
  EXPECT_EQ(Listed(), std::vector<std::string>{"Shown"});
  ExpectSameAsAFreshLook(Kept);

  // Another one comes with a check window of its own.
  Window Again = X.Make(TTestWindows::Win("").Unmapped());
  SetWindows(Again, "_NET_SUPPORTING_WM_CHECK", {Again});
  SetWindows(Root, "_NET_SUPPORTING_WM_CHECK", {Again});
  XSync(X.Dpy, False);
  EXPECT_TRUE(Kept.HasWindowManager());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Withdrawn", "Shown"}));
  // A check window that stops naming itself is no manager.
  SetWindows(Again, "_NET_SUPPORTING_WM_CHECK", {Root});
  XSync(X.Dpy, False);
  EXPECT_FALSE(Kept.HasWindowManager());
  EXPECT_EQ(Listed(), std::vector<std::string>{"Shown"});
  ExpectSameAsAFreshLook(Kept);
  // Properties of the root outlive this test's connection and would make later tests see a
  // manager's leftovers.
  for (const char* P : {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"})
    XDeleteProperty(X.Dpy, Root, X.A(P));
  XSync(X.Dpy, False);
}

TEST(WindowsManagerChanges, ARealManagerStartsStopsAndRestarts) {
  Rig().StopWindowManager();
  ResetWindowConnection();
  auto Watch = KeepWindowsWatched();
  TTestWindows X;
  X.Make(TTestWindows::Win("Editor"));
  X.Make(TTestWindows::Win("Palette").Type("_NET_WM_WINDOW_TYPE_UTILITY"));
  X.Make(TTestWindows::Win("Later").Unmapped());
  X.Make(TTestWindows::Win("Tip").Override());
  TX11Windows Kept(Rig().Display());
  ASSERT_FALSE(View(Kept).empty());
  for (bool Manager : {true, false, true, false}) {
    SCOPED_TRACE(Manager ? "started" : "stopped");
    if (Manager)
      Rig().StartWindowManager();
    else
      Rig().StopWindowManager();
    EXPECT_TRUE(
        WaitUntil([&] { return Kept.HasWindowManager() == Manager; }, std::chrono::seconds(10)));
    ExpectSameAsAFreshLook(Kept);
    TWindowTitleList L;
    EXPECT_TRUE(WaitUntil(
        [&] {
          // Same answer with and without a manager: Palette is a tool, Later is not mapped and Tip
          // bypasses managers.
          GetWindowTitles(L);
          return Titles(L) == std::vector<std::string>{"Editor"};
        },
        std::chrono::seconds(10)))
        << Titles(L).size();
  }
}

TEST(WindowsLostServer, AFreshServerIsReadAnewWithNothingKept) {
  TEnvScope NoDisplay("DISPLAY", std::nullopt);
  // Made before either server exists, so it must look for the display only when first asked.
  TX11Windows Reader;  // $DISPLAY when it connects
  // The caller gets the connection because closing it is how the window is taken away.
  const auto MakeOn = [](const std::string& Name, const char* Title) {
    Display* D = XOpenDisplay(Name.c_str());
    Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(D, W, Title);
    XMapWindow(D, W);
    XSync(D, False);
    return D;  // the window lives as long as this connection
  };
  const auto Titles = [&] {
    std::vector<std::string> Out;
    for (const auto& W : Reader.TopLevelWindows())
      Out.push_back(W.FullTitle);
    return Out;
  };
  {
    TXvfbRig First;
    Display* D = MakeOn(First.Display(), "First server");
    EXPECT_EQ(Titles(), std::vector<std::string>{"First server"});
    XCloseDisplay(D);
    D = MakeOn(First.Display(), "First again");
    EXPECT_EQ(Titles(), std::vector<std::string>{"First again"});
    XCloseDisplay(D);
  }
  // First has ended with its block, so Reader holds a broken connection at this point and must
  // report nothing.
  EXPECT_TRUE(Titles().empty());
  // The new server hands out the same ids: nothing of the old one may show through.
  TXvfbRig Second;
  Display* D = MakeOn(Second.Display(), "Second server");
  EXPECT_EQ(Titles(), std::vector<std::string>{"Second server"});
  EXPECT_TRUE(Reader.Available());
  XCloseDisplay(D);
}

// XWayland stands in for the desktop there but shows only the X programs' windows: every
// routine fails as it does without a display, rather than act on part of the desktop.
TEST(WindowsInAWaylandSession, EveryRoutineFails) {
  Rig().StopWindowManager();
  TTestWindows X;
  Window W = X.Make(TTestWindows::Win("X client"));
  // Either variable alone marks the session, and so do both together.
  const struct {
    const char* WaylandDisplay;
    const char* SessionType;
  } Sessions[] = {{"wayland-0", nullptr}, {nullptr, "wayland"}, {"wayland-1", "wayland"}};
  for (const auto& S : Sessions) {
    SCOPED_TRACE(std::string(S.WaylandDisplay ? S.WaylandDisplay : "-") + " " +
                 (S.SessionType ? S.SessionType : "-"));
    ResetWindowConnection();
    ASSERT_EQ(FindWindowByTitle("X client"), W);  // seen before the session turns Wayland
    {
      TEnvScope Wayland("WAYLAND_DISPLAY", S.WaylandDisplay
                                               ? std::optional<std::string>(S.WaylandDisplay)
                                               : std::nullopt);
      TEnvScope Session("XDG_SESSION_TYPE",
                        S.SessionType ? std::optional<std::string>(S.SessionType) : std::nullopt);
      EXPECT_FALSE(WindowListAvailable());
      // Says why the list is unavailable: there is an X server, but it shows only part of the
      // desktop.
      EXPECT_TRUE(WindowListPartial());
      TWindowTitleList L{{"stale", 1}};
      GetWindowTitles(L);
      EXPECT_TRUE(L.empty());
      EXPECT_EQ(FindWindowByTitle("X client"), 0u);
      EXPECT_EQ(FindWindowByTitle("X*"), 0u);
      EXPECT_FALSE(WindowExists("X client"));
      EXPECT_EQ(GetWindowTitle(W), "");
      EXPECT_THROW(FindWindowByTitle("a*["), EMaskException);
      CloseWindowByTitle("X client");
    }
    EXPECT_FALSE(WindowListPartial());
    EXPECT_EQ(FindWindowByTitle("X client"), W);
  }
  // No close request ever reached the window.
  XSync(X.Dpy, False);
  bool Asked = false;
  // XSync has brought what the server had sent into the queue, so reading it to the end settles
  // whether a request came.
  while (XPending(X.Dpy)) {
    XEvent E;
    XNextEvent(X.Dpy, &E);
    Asked = Asked || (E.type == ClientMessage && E.xclient.window == W);
  }
  EXPECT_FALSE(Asked);
}

// ---------------------------------------------------------------------------------------------
// Processes: only children these tests start themselves.

std::vector<std::string> DumpedArgs(const fs::path& P) {
  // The dump holds records ended by zero bytes, and those starting with "A:" are arguments.
  // Splitting at zero bytes keeps arguments with blanks or line breaks whole.
  std::vector<std::string> Args;
  std::stringstream S(ReadFile(P));
  std::string R;
  while (std::getline(S, R, '\0'))
    if (R.rfind("A:", 0) == 0)
      Args.push_back(R.substr(2));
  return Args;
}

class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProcPlatform(nullptr);
    setenv("KV_ARGV_DUMP", (Dir.Path / "dump").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KV_ARGV_DUMP");
    unsetenv("KV_ARGV_EXIT");
  }
  TTempDir Dir;
};

TEST_F(ProcessesTest, RunProcessSplitsTheCommandLineWithoutAShell) {
  // The program under a folder with a blank, as users' programs often are.
  fs::path Prog = Dir.Path / "My Programs" / "argv dump";
  fs::create_directories(Prog.parent_path());
  fs::copy_file(KORVANE_ARGV_DUMP, Prog);
  fs::permissions(Prog, fs::perms::owner_all);

  setenv("KV_ARGV_EXIT", "3", 1);
  // Without the C++ escapes the part after the program reads: "two words" 'single' $(id) a\"b.
  // Double quotes group words and \" is a plain quote mark, but single quotes and $(id) mean
  // nothing special and arrive as written.
  std::string Line = "\"" + Prog.string() + "\" \"two words\" 'single' $(id) a\\\"b";
  EXPECT_EQ(RunProcess(Line, true), 3);
  EXPECT_EQ(DumpedArgs(Dir.Path / "dump"),
            (std::vector<std::string>{Prog.string(), "two words", "'single'", "$(id)", "a\"b"}));

  // An argument list keeps a path whole whatever it holds.
  fs::path Quoted = Dir.Path / "say \"hi\"";
  fs::copy_file(KORVANE_ARGV_DUMP, Quoted);
  fs::permissions(Quoted, fs::perms::owner_all);
  unsetenv("KV_ARGV_EXIT");
  EXPECT_EQ(RunProcess(std::vector<std::string>{Quoted.string(), "-root"}, true), 0);
  EXPECT_EQ(DumpedArgs(Dir.Path / "dump"), (std::vector<std::string>{Quoted.string(), "-root"}));
}

TEST_F(ProcessesTest, RunProcessFailures) {
  // A program that cannot start gives -1 even when not waited for, so that failure is known before
  // the call returns. An empty quoted name is a failure and does not move on to "ls".
  for (const char* Line : {"", "   ", "\"\" ls", "kv-no-such-program-here --x"}) {
    EXPECT_EQ(RunProcess(Line, true), -1) << Line;
    EXPECT_EQ(RunProcess(Line, false), -1) << Line;
  }
}

TEST_F(ProcessesTest, ListFindAndKillByNameOnlyTouchesOwnChildren) {
  // A copy of sleep under a name nothing else on the machine has.
  std::mt19937_64 Rnd(std::random_device{}());
  // Linux cuts the name in a process's stat entry to 15 characters, which here is just
  // "kvtest-sleeper-"; finding the full name needs another source.
  std::string Name = "kvtest-sleeper-" + std::to_string(getpid()) + "-" + std::to_string(Rnd());
  fs::path Prog = Dir.Path / Name;
  fs::copy_file("/bin/sleep", Prog);
  ASSERT_EQ(RunProcess("\"" + Prog.string() + "\" 60", false), 0);
  ASSERT_EQ(RunProcess(Prog.string() + " 60", false), 0);

  std::vector<std::uint32_t> Pids;
  // A child carries the test program's name until it has become the new program, so both may take
  // a moment to show.
  ASSERT_TRUE(WaitUntil(
      [&] {
        TProcessItemList L;
        if (!GetProcessList(L))
          return false;
        Pids.clear();
        for (const auto& P : L)
          if (P.Name == Name)
            Pids.push_back(P.ProcessID);
        return Pids.size() == 2;
      },
      std::chrono::seconds(10)));

  std::string Upper = Name;
  std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  EXPECT_TRUE(ProcessExists(Name, 0));
  EXPECT_TRUE(ProcessExists(Upper, 0));
  EXPECT_TRUE(ProcessExists(Name, Pids[1]));
  EXPECT_FALSE(ProcessExists(Name, static_cast<std::uint32_t>(getpid())));
  EXPECT_FALSE(ProcessExists(" " + Name, 0));
  EXPECT_FALSE(ProcessExists("   ", 0));

  // Names never carry a folder, so a path matches nothing; a blank name ends nothing.
  EXPECT_EQ(KillProcessByName(Prog.string()), 0);
  EXPECT_EQ(KillProcessByName(" \t"), 0);
  EXPECT_EQ(KillProcessByName(""), 0);
  EXPECT_TRUE(ProcessExists(Name, Pids[0]));

  // The result is the number of processes ended, and the name fits in any case of letters.
  EXPECT_EQ(KillProcessByName(Upper), 2);
  EXPECT_TRUE(WaitUntil([&] { return !ProcessExists(Name, 0); }, std::chrono::seconds(10)));
  // Both reaped: no zombie left under /proc.
  for (auto Pid : Pids)
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists("/proc/" + std::to_string(Pid)); },
                          std::chrono::seconds(10)))
        << Pid;
  EXPECT_EQ(KillProcessByName(Name), 0);
}

TEST_F(ProcessesTest, KillProcessByIdEndsAWaitedChild) {
  std::string Name = "kvtest-byid-" + std::to_string(getpid());
  fs::path Prog = Dir.Path / Name;
  fs::copy_file("/bin/sleep", Prog);
  std::int32_t Result = 0;
  // RunProcess waits for the child here, so it runs on a thread of its own while the test looks
  // for the id.
  std::thread Runner([&] { Result = RunProcess(Prog.string() + " 60", true); });
  std::uint32_t Pid = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        TProcessItemList L;
        GetProcessList(L);
        for (const auto& P : L)
          if (P.Name == Name)
            Pid = P.ProcessID;
        return Pid != 0;
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(KillProcessByID(Pid));
  // Result is written by the other thread and may be read only after the join.
  Runner.join();
  // 128 plus the signal, as shells report it: 128 + 9 = 137.
  EXPECT_EQ(Result, 128 + SIGKILL);
  // For kill, 0 and negative ids mean whole process groups; 0x80000000 turns negative as a pid_t.
  // Both must be refused before that.
  EXPECT_FALSE(KillProcessByID(0));
  EXPECT_FALSE(KillProcessByID(0x80000000u));
}

TEST_F(ProcessesTest, ListHoldsThisProcessAndAppends) {
  std::string Own = fs::read_symlink("/proc/self/exe").filename().string();
  TProcessItemList L;
  ASSERT_TRUE(GetProcessList(L));
  std::size_t Once = L.size();
  EXPECT_NE(std::find_if(L.begin(), L.end(),
                         [&](const TProcessItem& P) {
                           return P.Name == Own &&
                                  P.ProcessID == static_cast<std::uint32_t>(getpid());
                         }),
            L.end());
  ASSERT_TRUE(GetProcessList(L));
  // The second call adds to the list, so 100 entries must become at least 195; the five leave room
  // for processes that ended in between.
  EXPECT_GE(L.size(), 2 * Once - 5);
  EXPECT_TRUE(ProcessListAvailable());
}

TEST_F(ProcessesTest, AMadeUpTableIsListedButNeverSignalled) {
  fs::path Root = Dir.Path / "proc";
  // The table names this test's own process, so a signal sent by mistake would end the test.
  std::string Pid = std::to_string(getpid());
  fs::create_directories(Root / Pid);
  // The fields of a stat line: id, name in brackets, state, then fields 4 to 22, the last being
  // the start time.
  std::string Stat = Pid + " (fake) S";
  for (int F = 4; F <= 22; ++F)
    Stat += " 1";
  std::ofstream(Root / Pid / "stat") << Stat << "\n";
  // The link leads nowhere, and only its text counts: the name is "Fake.Exe", not the "fake" of
  // the stat line.
  fs::create_symlink("/opt/fake/Fake.Exe", Root / Pid / "exe");
  UseProcRoot(Root.string());
  EXPECT_TRUE(ProcessExists("fake.exe", 0));
  EXPECT_TRUE(ProcessExists("FAKE.EXE", static_cast<std::uint32_t>(getpid())));
  EXPECT_EQ(KillProcessByName("fake.exe"), 0);
  EXPECT_FALSE(KillProcessByID(static_cast<std::uint32_t>(getpid())));

  UseProcRoot((Dir.Path / "missing").string());
  TProcessItemList L;
  EXPECT_FALSE(GetProcessList(L));
  EXPECT_FALSE(ProcessListAvailable());
  EXPECT_FALSE(ProcessExists("fake.exe", 0));
  EXPECT_EQ(KillProcessByName("fake.exe"), 0);
  SetProcPlatform(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Processor load, from made-up /proc/stat contents.

class CpuTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProcRoot(Dir.Path.string()); }
  void TearDown() override { SetProcPlatform(nullptr); }
  // One line per processor: busy and idle jiffies.
  void Write(const std::vector<std::pair<int, int>>& Cpus, std::pair<int, int> Total) {
    // Busy time goes into the first field and idle time into the fourth; the rest stay 0.
    std::ofstream Out(Dir.Path / "stat");
    Out << "cpu  " << Total.first << " 0 0 " << Total.second << " 0 0 0 0 0 0\n";
    for (std::size_t I = 0; I < Cpus.size(); ++I)
      Out << "cpu" << I << " " << Cpus[I].first << " 0 0 " << Cpus[I].second << " 0 0 0 0 0 0\n";
    Out << "intr 1 2 3\n";
  }
  TTempDir Dir;
};

TEST_F(CpuTest, AveragesTheProcessorsLeavingOutTheTotal) {
  // The total line is weighted differently on purpose: it must not be what is reported.
  const struct {
    std::vector<std::pair<int, int>> Cpus;
    std::pair<int, int> Total;
    int Expected;
  } Cases[] = {
      {{{25, 75}}, {90, 10}, 25},
      {{{10, 90}, {20, 80}, {30, 70}, {45, 55}}, {90, 10}, 26},
      {{{100, 0}, {100, 0}}, {0, 100}, 100},
      {{{0, 100}, {0, 100}}, {100, 0}, 0},
      // Halfway goes to the even neighbour.
      {{{1, 7}}, {0, 1}, 12},
      {{{3, 5}}, {0, 1}, 38},
      {{{5, 3}}, {0, 1}, 62},
      {{{7, 1}}, {0, 1}, 88},
      {{{1, 7}, {1, 7}}, {0, 1}, 12},
  };
  for (const auto& C : Cases) {
    // A new platform forgets the sample of the case before.
    UseProcRoot(Dir.Path.string());
    // All zeros as the first sample, so that the second file's numbers are the differences
    // measured.
    Write(std::vector<std::pair<int, int>>(C.Cpus.size(), {0, 0}), {0, 0});
    TakeCpuSample();
    Write(C.Cpus, C.Total);
    EXPECT_EQ(GetCPUUsagePercent(), C.Expected) << C.Cpus.size() << " cpus";
  }
}

TEST_F(CpuTest, MeasuresSinceThePreviousSampleOfAnyCaller) {
  Write({{50, 50}}, {50, 50});
  // The first sample ever measures since boot.
  EXPECT_EQ(GetCPUUsagePercent(), 50);
  Write({{50 + 10, 50 + 90}}, {0, 0});
  TakeCpuSample();
  Write({{60 + 30, 140 + 10}}, {0, 0});
  // Since the last sample 30 jiffies were busy and 10 idle, so 30 / 40 = 75. Counted from the
  // first reading it would be 40 / 140, or 29.
  EXPECT_EQ(GetCPUUsagePercent(), 75);
  // No time between two samples: 0, never NaN.
  EXPECT_EQ(GetCPUUsagePercent(), 0);
}

TEST_F(CpuTest, SamplerErrorsPassThrough) {
  try {
    // No stat file has been written in this test, so the read fails.
    GetCPUUsagePercent();
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Unable to read performance data");
  }
  EXPECT_THROW(TakeCpuSample(), Exception);
}

TEST(CpuLive, ConcurrentCallersStayInRange) {
  SetProcPlatform(nullptr);
  std::vector<std::thread> Threads;
  std::atomic<bool> Bad{false};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      // Four threads share one previous sample, so the steps between two samples can be very short
      // or empty; the result must still lie between 0 and 100.
      for (int I = 0; I < 50; ++I) {
        int V = GetCPUUsagePercent();
        if (V < 0 || V > 100)
          Bad = true;
      }
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_FALSE(Bad);
}

// ---------------------------------------------------------------------------------------------
// The media-player query, against players on a private session bus.

class MediaPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TDBusRig::Shared();  // before Qt's first bus connection
    // Qt keeps references to Argc and Argv, so they live as long as the application.
    static int Argc = 1;
    static char Name[] = "MyModulesWindows_test";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
  }
  // Later tests ask the players on the bus, so none may stay behind.
  void TearDown() override {
    for (auto* M : Players)
      M->Stop();
  }
  TDBusMock& Player(const std::string& Suffix, const char* Playback) {
    auto& M =
        TDBusRig::Shared().StartMock("org.mpris.MediaPlayer2." + Suffix, "/org/mpris/MediaPlayer2",
                                     "org.mpris.MediaPlayer2.Player");
    if (Playback)
      M.AddProperty("org.mpris.MediaPlayer2.Player", "PlaybackStatus",
                    std::string("string:") + Playback);
    Players.push_back(&M);
    return M;
  }
  std::vector<TDBusMock*> Players;
};

TEST_F(MediaPlayerTest, StoppedUnlessSomePlayerPlaysOrPauses) {
  EXPECT_TRUE(MediaPlayerStateAvailable());
  EXPECT_TRUE(IsWinampStopped());
  Player("kvstopped", "Stopped");
  Player("kvnostatus", nullptr);
  // A look-alike name that is no player.
  auto& Other = TDBusRig::Shared().StartMock(
      "org.mpris.MediaPlayer2x.kv", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player");
  Other.AddProperty("org.mpris.MediaPlayer2.Player", "PlaybackStatus", "string:Playing");
  Players.push_back(&Other);
  // The playing one is ignored because its name lacks the dot after "MediaPlayer2".
  EXPECT_TRUE(IsWinampStopped());
  auto& Paused = Player("kvpaused", "Paused");
  EXPECT_FALSE(IsWinampStopped());
  // Gone before the next one starts, so the last check rests on the playing one alone.
  Paused.Stop();
  Player("kvplaying", "Playing");
  EXPECT_FALSE(IsWinampStopped());
}

TEST_F(MediaPlayerTest, APlayerThatDoesNotAnswerCountsAsStopped) {
  auto& Hung = Player("kvhung", "Playing");
  // Freeze the mock (a process this test started): it keeps its name but answers nothing.
  std::string Reply = TDBusRig::Shared().Send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              {"string:" + Hung.BusName()});
  // The number is the last word of the reply: from one ending in "uint32 4321" this takes 4321.
  pid_t Pid = static_cast<pid_t>(std::stol(Reply.substr(Reply.find_last_of(' ') + 1)));
  // Signalling 0 or a negative id would freeze whole process groups, the test's own among them.
  ASSERT_GT(Pid, 0);
  ASSERT_EQ(kill(Pid, SIGSTOP), 0);
  EXPECT_TRUE(IsWinampStopped());
  // Another player still gets asked after the one that hangs.
  Player("kvzplaying", "Playing");
  EXPECT_FALSE(IsWinampStopped());
  // A frozen process does not act on an ordinary request to end until it runs again, so it is
  // woken before TearDown stops it.
  kill(Pid, SIGCONT);
}

}  // namespace
