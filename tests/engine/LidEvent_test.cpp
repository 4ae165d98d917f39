// The Lid event on the fake loop, with the notification functions replaced by a recorder. The
// notifications are the records the power-setting routines post to the event's window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/MyKvEventsLid.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "platform/Exception.h"

namespace {

struct TRegistration {
  IMessageLoop* Loop;
  HWND Wnd;
  HPOWERNOTIFY Handle;
};

// The recorder behind the fake functions; plain functions cannot carry state of their own.
struct TNotifyRecorder {
  std::vector<TRegistration> Live;
  std::vector<HPOWERNOTIFY> Ended;
  HPOWERNOTIFY Next = 100;
  bool Fail = false;
};
TNotifyRecorder* Recorder = nullptr;

HPOWERNOTIFY FakeRegister(IMessageLoop& Loop, HWND Wnd, const TGUID& Setting, std::uint32_t Flags) {
  EXPECT_EQ(Setting, GUID_LIDSWITCH_STATE_CHANGE);
  EXPECT_EQ(Flags, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (Recorder->Fail)
    return 0;
  Recorder->Live.push_back({&Loop, Wnd, Recorder->Next});
  return Recorder->Next++;
}

bool FakeUnregister(HPOWERNOTIFY Handle) {
  Recorder->Ended.push_back(Handle);
  std::erase_if(Recorder->Live, [&](const TRegistration& R) { return R.Handle == Handle; });
  return true;
}

struct LidEvent : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  TNotifyRecorder Rec;
  int Changes = 0;

  LidEvent() {
    Editors.Add("Lid");
    Recorder = &Rec;
    SetPowerNotifyProcs(FakeRegister, FakeUnregister);
  }
  ~LidEvent() override {
    UnloadPowerNotify();
    Recorder = nullptr;
  }
  std::unique_ptr<TKvEventLid> Make(bool Closes) {
    auto E = std::make_unique<TKvEventLid>(Ctx);
    E->Closes = Closes;
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  // What the lid routines would post; Byte < 0 gives a record without data.
  void Notify(HWND Wnd, int Byte, TGUID Setting = GUID_LIDSWITCH_STATE_CHANGE,
              std::uintptr_t Code = PBT_POWERSETTINGCHANGE) {
    auto R = std::make_unique<TPowerBroadcastSetting>();
    R->PowerSetting = Setting;
    if (Byte >= 0) {
      R->DataLength = 4;
      R->Data = {static_cast<std::uint8_t>(Byte), 0, 0, 0};
    }
    F.Loop.PostMessage(Wnd, WM_POWERBROADCAST, Code, 0, std::move(R));
    F.Loop.runUntilIdle();
  }
};

TEST_F(LidEvent, LatchesOnTheChosenDirectionOnly) {
  struct TRow {
    bool Closes;
    std::vector<int> Bytes;  // notifications in order
    bool Triggered;
    int Changes;
  };
  const TRow Rows[] = {
      {true, {0}, true, 1},
      {true, {0, 1, 0}, true, 1},  // opening again leaves it, a second close reports nothing
      {true, {1}, false, 0},
      {false, {1}, true, 1},
      {false, {0}, false, 0},
      {false, {0, 1, 0}, true, 1},
      {true, {2, 255, -1}, false, 0},  // other values and an empty record do nothing
      {false, {2, 255, -1}, false, 0},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(::testing::Message() << R.Closes << " " << ::testing::PrintToString(R.Bytes));
    Changes = 0;
    auto E = Make(R.Closes);
    E->Start();
    for (int B : R.Bytes)
      Notify(E->WindowHandle, B);
    EXPECT_EQ(E->Triggered, R.Triggered);
    EXPECT_EQ(Changes, R.Changes);
  }
}

TEST_F(LidEvent, OtherSettingsAndMessagesAreIgnored) {
  auto E = Make(true);
  E->Start();
  TGUID Other = GUID_LIDSWITCH_STATE_CHANGE;
  Other.Data4[7] ^= 1;
  Notify(E->WindowHandle, 0, Other);
  Notify(E->WindowHandle, 0, GUID_LIDSWITCH_STATE_CHANGE, 0x000A);  // another event code
  F.Loop.PostMessage(E->WindowHandle, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE);  // no record
  F.Loop.PostMessage(E->WindowHandle, WM_USER + 7, 0, 0);
  F.Loop.runUntilIdle();
  EXPECT_FALSE(E->Triggered);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(LidEvent, OneWindowAndOneRegistrationAtATime) {
  auto E = Make(true);
  EXPECT_EQ(E->WindowHandle, 0u);
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  ASSERT_EQ(Rec.Live.size(), 1u);
  EXPECT_EQ(Rec.Live[0].Loop, &F.Loop);
  EXPECT_EQ(Rec.Live[0].Wnd, E->WindowHandle);
  EXPECT_EQ(E->NotifyHandle, Rec.Live[0].Handle);
  EXPECT_EQ(E->GetStatus(), "Waiting");
  const HWND First = E->WindowHandle;
  Notify(First, 0);
  EXPECT_TRUE(E->Triggered);

  // Started again while running: the old pair goes before the new one is made.
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Rec.Ended, (std::vector<HPOWERNOTIFY>{100}));
  ASSERT_EQ(Rec.Live.size(), 1u);
  EXPECT_FALSE(F.Loop.HasWindow(First));
  EXPECT_NE(E->WindowHandle, First);

  // A notification still queued when the event stops is dropped with the window.
  auto R = std::make_unique<TPowerBroadcastSetting>();
  R->PowerSetting = GUID_LIDSWITCH_STATE_CHANGE;
  R->DataLength = 4;
  R->Data = {0, 0, 0, 0};
  F.Loop.PostMessage(E->WindowHandle, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0, std::move(R));
  const HWND Second = E->WindowHandle;
  E->Stop();
  F.Loop.runUntilIdle();
  EXPECT_FALSE(E->Triggered);
  EXPECT_FALSE(E->Active);
  EXPECT_TRUE(Rec.Live.empty());
  EXPECT_FALSE(F.Loop.HasWindow(Second));
  EXPECT_EQ(E->WindowHandle, 0u);
  EXPECT_EQ(E->NotifyHandle, 0u);
  EXPECT_EQ(E->GetStatus(), "");

  // Freeing a started event leaves nothing that could reach it.
  E->Start();
  const HWND Third = E->WindowHandle;
  Notify(Third, 0);
  E->Stop();
  EXPECT_TRUE(E->Triggered);  // Stop keeps it
  E->Start();
  E.reset();
  EXPECT_TRUE(Rec.Live.empty());
  EXPECT_EQ(Rec.Ended.size(), 4u);
  EXPECT_EQ(F.Loop.PendingPosts(), 0u);
}

TEST_F(LidEvent, FailedRegistration) {
  auto E = Make(true);
  Rec.Fail = true;
  try {
    E->Start();
    FAIL() << "no error";
  } catch (const Exception& Err) {
    EXPECT_STREQ(Err.what(), "UPower lid notification function has failed");
  }
  EXPECT_FALSE(E->Active);
  EXPECT_EQ(E->NotifyHandle, 0u);
  // The window stays until Stop, the next Start or the destructor.
  const HWND Wnd = E->WindowHandle;
  EXPECT_TRUE(F.Loop.HasWindow(Wnd));
  E->Stop();
  EXPECT_FALSE(F.Loop.HasWindow(Wnd));

  // A running event whose new registration fails stays active and says it is not working.
  Rec.Fail = false;
  E->Start();
  Rec.Fail = true;
  EXPECT_THROW(E->Start(), Exception);
  EXPECT_TRUE(E->Active);
  EXPECT_EQ(E->GetStatus(), "Not working");
  EXPECT_TRUE(Rec.Live.empty());

  // No register function at all.
  SetPowerNotifyProcs(nullptr, nullptr);
  auto G = Make(true);
  try {
    G->Start();
    FAIL() << "no error";
  } catch (const Exception& Err) {
    EXPECT_STREQ(Err.what(), "UPower lid notification function not found");
  }
  EXPECT_EQ(G->WindowHandle, 0u);
}

TEST_F(LidEvent, SettingsDescriptionAndEditor) {
  auto E = Make(true);
  EXPECT_EQ(E->GetDescription(), "Closes");
  EXPECT_EQ(E->GetConfigString(), "CLOSES=True;");
  E->SetConfigString("");
  EXPECT_FALSE(E->Closes);  // a missing key waits for the lid to open
  EXPECT_EQ(E->GetDescription(), "Opens");

  for (bool Closes : {true, false}) {
    E->Closes = Closes;
    E->ConfigToEditor();
    TFakeEditor& Ed = *Editors.Created.at(0);
    EXPECT_EQ(Ed.Checks["RB_LidCloses"], Closes);
    EXPECT_EQ(Ed.Checks["RB_LidOpens"], !Closes);
    E->Closes = !Closes;
    E->EditorToConfig();
    EXPECT_EQ(E->Closes, Closes);
  }
}

}  // namespace
