#pragma once

#include <cstdint>
#include <string>

class QTreeWidget;
class QWidget;

// The shell and desktop routines that drive widgets. GUI thread only.

// Opens FileName as ShellOpen does; when that fails, shows a modal warning box naming the file
// and the reason, and returns False once it is closed.
bool ShellOpenWithWarning(const std::string& FileName);

// Lets the user pick a folder, starting at the desktop folder, with Title as the dialog's
// title. The chosen path, or empty when the dialog is cancelled.
std::string BrowseForFolder(const std::string& Title);

inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x80;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x40000;

// Adds WS_EX_APPWINDOW (ShowInTaskbar) or WS_EX_TOOLWINDOW to Window's style bits; neither
// removes the other. The window is in the taskbar while APPWINDOW is set or TOOLWINDOW is not;
// on X11 that is applied as the skip-taskbar state.
void SetAppWindowStyle(QWidget& Window, bool ShowInTaskbar);
std::uint32_t AppWindowExStyle(const QWidget& Window);

// Takes the close button off Wnd's title bar and ignores close requests that come from the
// window system (the window manager, Alt+F4); the program itself can still close it.
void DisableCloseMenuItem(QWidget* Wnd);

// Moves the top-level row at FromIndex so that it ends up at ToIndex (a negative ToIndex counts
// as 0, one past the end as the end), with every column, every data role, its selection and its
// focus. Moving the first row up or the last row down leaves the order as it was. An invalid
// FromIndex does nothing.
void ListViewMoveItem(QTreeWidget* ListView, std::int32_t FromIndex, std::int32_t ToIndex);
