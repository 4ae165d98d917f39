#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IMessageLoop;

// Shell and desktop routines. All belong to the GUI thread except GetCurrentUserName and
// GetFileSize64, which are safe on any thread. Failures come back as results; only ShowDesktop
// and CopyTextToClipboard raise.

// What a shell "open" gave: a Code above 32 is success; otherwise Code and Text tell why.
struct TShellResult {
  std::int32_t Code = 0;
  std::string Text;
  bool Ok() const { return Code > 32; }
};

inline constexpr std::int32_t SHELL_OPEN_OK = 42;
inline constexpr std::int32_t SHELL_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t SHELL_ACCESS_DENIED = 5;
inline constexpr std::int32_t SHELL_NO_ASSOCIATION = 31;

// Hands FileName to the desktop's opener ($KORVANE_OPENER when set, else xdg-open), started
// from an argument list, never through a shell. A text with a URL scheme ("http:", "mailto:",
// "file:" ...) goes unchanged; anything else is a local path, which must exist and goes as the
// file:// URL of its absolute path. Success means the opener was started.
TShellResult ShellExecuteOpen(const std::string& FileName);
bool ShellOpen(const std::string& FileName);
// False without asking the opener when Dir is not an existing folder.
bool OpenFolder(const std::string& Dir);
// The warning for a failed open, with lone CRs as line breaks.
std::string ShellOpenWarningText(const std::string& FileName, const TShellResult& Result);

// Writes a desktop entry file (mode 0755, replaced atomically) that runs Target with Arguments.
// Icon is written only when IconFile is not empty and IconIndex >= 0; Path only when WorkingDir
// is not empty. False when the file cannot be written, a value holds a NUL byte, or Target holds
// "=" (which the format does not allow in a program).
bool CreateShellLink(const std::string& LinkFile, const std::string& Target,
                     const std::string& Description, const std::string& WorkingDir,
                     const std::vector<std::string>& Arguments, const std::string& IconFile,
                     std::int32_t IconIndex);
// The Exec value that runs Argv: each word quoted where the format reserves a character,
// percent signs doubled, then the string escapes applied.
std::string DesktopEntryExec(const std::vector<std::string>& Argv);
// A string value of a desktop entry: backslash, newline, tab, CR and a leading blank escaped.
std::string DesktopEntryString(const std::string& Value);

// Iconifies every top-level window of the X display except the desktop and docks.
// Raises Exception when there is no X display, or in a Wayland session (only part is seen).
void ShowDesktop();

// Puts Text on the clipboard as plain text. Raises Exception when there is no clipboard.
void CopyTextToClipboard(const std::string& Text);

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};
// The cursor position in screen coordinates; (0, 0) when no screen can tell.
void GetMousePos(TPoint& P);

// Handles messages for at least MS milliseconds; returns at once, handling nothing, for 0.
void DelayWithMessages(IMessageLoop& Loop, std::uint32_t MS);

// True when another instance holds the marker of MutexName, or when the marker cannot be had
// (one line on stderr then). This process joins the holders until it ends either way.
bool IsInstanceRunning(const std::string& MutexName);

// The size of FileName, or of the first entry by name (in byte order) matching it when its last
// part holds "*" or "?"; 0 for a folder or a special file; -1 when nothing is found.
std::int64_t GetFileSize64(const std::string& FileName);

// The name of the user the program runs as; empty when the system does not know it.
std::string GetCurrentUserName();
