#pragma once

// Texts shown in windows, the tray and message boxes, byte-exact (UTF-8).
// Each topic keeps its own block; add texts to the block of the window or unit that shows them.
namespace MyStrings {

// Timer
inline constexpr const char* SNotEnoughTimers = "Not enough timers available";

// Planner (lines are separated by a bare CR)
inline constexpr const char* SPlannerIsRunning = "Cannot perform operation. Planner is running.";
inline constexpr const char* SPlannerNothingToRun =
    "Planner cannot be started!\r\rThere must be at least one event or action.";
inline constexpr const char* SPlannerTerminalNotLast =
    "Planner cannot start!\r\rTerminal action \"%s\" must be last on the list.";
inline constexpr const char* SPlannerAlreadyExecuting = "Actions are already executing.";
inline constexpr const char* SPlannerFailedToStart =
    "Planner has failed to start due a critical problem:\r\r%s";

}  // namespace MyStrings
