#pragma once

// Texts shown in windows, the tray and message boxes, byte-exact (UTF-8).
// Each topic keeps its own block; add texts to the block of the window or unit that shows them.
namespace MyStrings {

// Timer
inline constexpr const char* SNotEnoughTimers = "Not enough timers available";

}  // namespace MyStrings
