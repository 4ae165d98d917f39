#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>
#include <cstdint>
#include <string>
#include <vector>

class QFont;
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

// Windows on the desktop. The design sizes were drawn for an 8-point font; at any other font
// they are minimums, and a window or control grows to what its content asks for.

// Pixels of the design grown with Font: Pixels x the font's height / the design font's height,
// never less than Pixels.
int DesignPixels(const QFont& Font, int Pixels);
int DesignPixels(const QWidget& Widget, int Pixels);

// Column widths of a list whose last column stretches over the rest of it. The width given to
// the last column is the least it keeps, and is what ListColumnWidth tells of it, whatever the
// stretch makes of it on screen: stored widths come back as they were.
void SetListColumnWidth(QTreeWidget& List, int Column, int Width);
int ListColumnWidth(const QTreeWidget& List, int Column);
// The list's column widths of the design, grown with the list's font.
void SetDesignColumnWidths(QTreeWidget& List, const std::vector<int>& DesignWidths);

// Fixes Window's size at Design or at the least its layout needs (every caption whole),
// whichever is larger in each direction; word-wrapped text gets the height it needs at that
// width.
void FitFixedSize(QWidget& Window, QSize Design);

// Title bar with a close button only: no minimise or maximise, so that a modal window cannot be
// minimised together with the main window behind it.
inline constexpr Qt::WindowFlags DialogWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Moves Window so that its frame's top left corner lies at TopLeft, whether or not the window
// has been shown before (before the first showing the window system has told no frame yet).
void MoveFrameTo(QWidget& Window, QPoint TopLeft);
