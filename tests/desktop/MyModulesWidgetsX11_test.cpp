#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "desktop/MyModulesWidgets.h"
#include "kit/XvfbRig.h"

// These tests run the widgets on a real X server with a window manager, because what they check
// is what the window manager gets to see.

namespace {

// The test's own view of the server.
struct TX {
  xcb_connection_t* C = xcb_connect(nullptr, nullptr);
  ~TX() { xcb_disconnect(C); }
  xcb_atom_t Atom(const char* Name) {
    auto* Reply = xcb_intern_atom_reply(
        C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t A = Reply ? Reply->atom : 0;
    std::free(Reply);
    return A;
  }
  std::vector<std::uint32_t> Get(xcb_window_t W, const char* Property) {
    auto* Reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, W, Atom(Property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<std::uint32_t> Values;
    if (Reply && Reply->format == 32) {
      const auto* Data = static_cast<const std::uint32_t*>(xcb_get_property_value(Reply));
      Values.assign(Data, Data + xcb_get_property_value_length(Reply) / 4);
    }
    std::free(Reply);
    return Values;
  }
  bool SkipsTaskbar(const QWidget& Window) {
    const auto States = Get(static_cast<xcb_window_t>(Window.winId()), "_NET_WM_STATE");
    return std::count(States.begin(), States.end(), Atom("_NET_WM_STATE_SKIP_TASKBAR")) != 0;
  }
};

TEST(SetAppWindowStyleOnX11, TheWindowManagerSeesTheTaskbarState) {
  TX X;
  QWidget Hidden;
  Hidden.resize(100, 100);
  SetAppWindowStyle(Hidden, false);  // before the window is mapped
  Hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Hidden));
  EXPECT_TRUE(X.SkipsTaskbar(Hidden));

  // Shown in the taskbar from now on: the two bits together mean "in the taskbar".
  SetAppWindowStyle(Hidden, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !X.SkipsTaskbar(Hidden); }, 20000));

  QWidget Plain;
  Plain.resize(100, 100);
  SetAppWindowStyle(Plain, true);
  Plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plain));
  EXPECT_FALSE(X.SkipsTaskbar(Plain));
}

TEST(DisableCloseMenuItemOnX11, NoCloseButtonAndTheWindowManagersCloseIsIgnored) {
  TX X;
  QDialog Window;
  Window.resize(100, 100);
  DisableCloseMenuItem(&Window);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  const xcb_window_t Id = static_cast<xcb_window_t>(Window.winId());

  // Motif hints: the functions field is used and holds no close function.
  constexpr std::uint32_t HintsFunctions = 1, FunctionAll = 1, FunctionClose = 1 << 5;
  const auto Hints = X.Get(Id, "_MOTIF_WM_HINTS");
  ASSERT_GE(Hints.size(), 2u);
  EXPECT_TRUE(Hints[0] & HintsFunctions);
  EXPECT_FALSE(Hints[1] & (FunctionClose | FunctionAll)) << Hints[1];

  // What a window manager sends when the user closes the window anyway.
  xcb_client_message_event_t Event{};
  Event.response_type = XCB_CLIENT_MESSAGE;
  Event.format = 32;
  Event.window = Id;
  Event.type = X.Atom("WM_PROTOCOLS");
  Event.data.data32[0] = X.Atom("WM_DELETE_WINDOW");
  Event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(X.C, 0, Id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&Event));
  // Then a resize: once Qt has seen it, it has handled the close request before it.
  const std::uint32_t Size[] = {160, 140};
  xcb_configure_window(X.C, Id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, Size);
  xcb_flush(X.C);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window.width() == 160 || !Window.isVisible(); }, 20000));
  EXPECT_TRUE(Window.isVisible());

  Window.close();
  EXPECT_FALSE(Window.isVisible());
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<TXvfbRig> Rig;
  try {
    Rig = std::make_unique<TXvfbRig>(TXvfbRig::TOptions{640, 480, true});
  } catch (const std::exception& E) {
    std::fprintf(stderr, "no X server for these tests: %s\n", E.what());
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  int Result;
  {
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    Result = RUN_ALL_TESTS();
  }
  return Result;
}
