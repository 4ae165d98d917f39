#pragma once

#include <cstdint>
#include <vector>

#include "platform/MessageLoop.h"

// Power-setting notifications: a window is told when a power setting changes. The one setting
// known here is the lid switch, heard from the power daemon (UPower) on the system bus and only
// from it. GUI thread only.

struct TGUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  bool operator==(const TGUID&) const = default;
};

// {BA3E0F4D-B817-4094-A2D1-D56379E6A0F3}: data byte 0 is 0 when the lid is closed, 1 when open.
inline constexpr TGUID GUID_LIDSWITCH_STATE_CHANGE = {
    0xBA3E0F4D, 0xB817, 0x4094, {0xA2, 0xD1, 0xD5, 0x63, 0x79, 0xE6, 0xA0, 0xF3}};

constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
constexpr std::uintptr_t PBT_POWERSETTINGCHANGE = 0x8013;
constexpr std::uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// The record a WM_POWERBROADCAST / PBT_POWERSETTINGCHANGE message carries as its payload.
class TPowerBroadcastSetting : public TPayload {
 public:
  TGUID PowerSetting;
  std::uint32_t DataLength = 0;
  std::vector<std::uint8_t> Data;
};

// A registration; 0 is none. Never reused.
using HPOWERNOTIFY = std::uint64_t;

// Tells Recipient, through Loop, of every change of the setting; 0 when the setting is unknown or
// no one can tell of it. Changes arrive as posted messages on the GUI thread.
using TRegisterPowerSettingNotification = HPOWERNOTIFY (*)(IMessageLoop& Loop, HWND Recipient,
                                                           const TGUID& PowerSetting,
                                                           std::uint32_t Flags);
// Ends a registration; an unknown handle does nothing. False when nothing was ended.
using TUnregisterPowerSettingNotification = bool (*)(HPOWERNOTIFY Handle);

// Set by LoadPowerNotify; nullptr until then.
extern TRegisterPowerSettingNotification RegisterPowerSettingNotificationProc;
extern TUnregisterPowerSettingNotification UnregisterPowerSettingNotificationProc;

// True when the system bus answers and the power daemon runs there or can be started; fills the
// two entry points. Each call that fails tries again.
bool LoadPowerNotify();
bool PowerNotifyLoaded();
// Why the last LoadPowerNotify gave False; None after one that gave True.
enum class TPowerNotifyFailure { None, NoSystemBus, NoPowerDaemon };
TPowerNotifyFailure PowerNotifyFailure();
// Ends every registration and forgets the bus.
void UnloadPowerNotify();

// For tests: puts Register and Unregister in place as though they had been loaded.
void SetPowerNotifyProcs(TRegisterPowerSettingNotification Register,
                         TUnregisterPowerSettingNotification Unregister);
