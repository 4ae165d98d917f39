#pragma once

#include <cstdint>

#include "platform/MessageLoop.h"

// The program's own window messages; all are posted, never sent.
constexpr std::uint32_t WM_AFTERSHOW = WM_USER + 1;
constexpr std::uint32_t WM_STARTPLANNER = WM_USER + 10;
constexpr std::uint32_t WM_PLANNERCHECK = WM_USER + 20;
constexpr std::uint32_t WM_RUNACTION = WM_USER + 30;
constexpr std::uint32_t WM_RUNPRESET = WM_USER + 31;
constexpr std::uint32_t WM_TRAYICON = WM_USER + 40;
constexpr std::uint32_t WM_MEMOCARET = WM_USER + 100;
constexpr std::uint32_t WM_PINGRESULT = WM_USER + 395;

// The name under which a second instance asks the first to show itself.
inline constexpr const char* WM_SHOWINSTANCE_NAME = "Korvane [by zelbrin] @ Orrin Taleth";
