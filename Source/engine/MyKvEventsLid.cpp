#include "engine/MyKvEventsLid.h"

#include "platform/Exception.h"

namespace {

// String resources
constexpr const char* SLid = "Lid";
constexpr const char* SWaiting = "Waiting";
constexpr const char* SNotWorking = "Not working";
constexpr const char* SCloses = "Closes";
constexpr const char* SOpens = "Opens";
constexpr const char* SNotAvailable = "Power notifications are not available on this platform";
constexpr const char* SNoUPower = "UPower is not running on the system bus";
constexpr const char* SNotifyFunction = "UPower lid notification ";
constexpr const char* SFunctionNotFound = "function not found";
constexpr const char* SFunctionFailed = "function has failed";

constexpr const char* KeyCloses = "Closes";

// The editor's controls.
constexpr const char* RB_LidCloses = "RB_LidCloses";
constexpr const char* RB_LidOpens = "RB_LidOpens";

}  // namespace

TKvEventLid::TKvEventLid(const TKvContext& AContext) : TKvEventObject(AContext, "Lid", SLid) {}

TKvEventLid::~TKvEventLid() {
  // Nothing may reach this object once it is gone.
  Release();
}

std::vector<TKvField> TKvEventLid::Fields() {
  return {TKvField::Radio(KeyCloses, Closes, RB_LidCloses, RB_LidOpens)};
}

std::string TKvEventLid::GetStatus() const {
  if (!Active) {
    return {};
  }
  return NotifyHandle != 0 ? SWaiting : SNotWorking;
}

std::string TKvEventLid::GetDescription() const {
  return Closes ? SCloses : SOpens;
}

std::unique_ptr<TKvEventObject> TKvEventLid::Create() const {
  return std::make_unique<TKvEventLid>(Context);
}

void TKvEventLid::Start() {
  if (!PowerNotifyLoaded() && !LoadPowerNotify()) {
    // Without a system bus there are no power notifications at all.
    throw Exception(PowerNotifyFailure() == TPowerNotifyFailure::NoPowerDaemon ? SNoUPower
                                                                               : SNotAvailable);
  }
  if (!RegisterPowerSettingNotificationProc) {
    throw Exception(std::string(SNotifyFunction) + SFunctionNotFound);
  }
  // Started again while running: only one window and one registration at any time.
  Release();
  WindowHandle = Context.Platform.Loop.AllocateHWnd([this](TMessage& M) { WndProc(M); });
  NotifyHandle = RegisterPowerSettingNotificationProc(Context.Platform.Loop, WindowHandle,
                                                      GUID_LIDSWITCH_STATE_CHANGE,
                                                      DEVICE_NOTIFY_WINDOW_HANDLE);
  if (NotifyHandle == 0) {
    // The window stays until Stop, the next Start or the destructor.
    throw Exception(std::string(SNotifyFunction) + SFunctionFailed);
  }
  Triggered = false;
  Active = true;
}

void TKvEventLid::Stop() {
  Active = false;
  Release();
}

void TKvEventLid::Release() {
  if (NotifyHandle != 0) {
    if (UnregisterPowerSettingNotificationProc) {
      UnregisterPowerSettingNotificationProc(NotifyHandle);
    }
    NotifyHandle = 0;
  }
  if (WindowHandle != 0) {
    // Notifications still queued for it are dropped with it.
    Context.Platform.Loop.DeallocateHWnd(WindowHandle);
    WindowHandle = 0;
  }
}

void TKvEventLid::WndProc(TMessage& Message) {
  Message.Result = 0;
  if (Message.Msg != WM_POWERBROADCAST || Message.WParam != PBT_POWERSETTINGCHANGE) {
    return;
  }
  const auto* Setting = dynamic_cast<const TPowerBroadcastSetting*>(Message.Payload.get());
  if (!Setting || !(Setting->PowerSetting == GUID_LIDSWITCH_STATE_CHANGE) ||
      Setting->DataLength == 0 || Setting->Data.empty()) {
    return;
  }
  // 0 closed, 1 open; nothing else counts, and nothing ever clears the latch.
  const std::uint8_t State = Setting->Data.front();
  if ((Closes && State == 0) || (!Closes && State == 1)) {
    SetTriggered(true);
  }
}
