#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An X11 top-level window (the client window, never a window manager's frame).
using TXWindow = std::uint64_t;

struct TXWindowInfo {
  TXWindow Window = 0;
  // As Title() reads it, and the whole of it (up to a zero byte) for exact comparisons.
  std::string Title;
  std::string FullTitle;
  // Shown: mapped, or minimised under a window manager.
  bool Visible = false;
  // Not an application window: override-redirect, kept off the taskbar, or of a type other
  // than a normal window or a dialog.
  bool Tool = false;
};

// The program's own connection to an X display, opened on first use; X errors never abort.
// While it keeps watching, what the server told about the windows is kept and brought up to date
// from its notifications, so a query costs one round trip however many windows there are; a lost
// server is connected to afresh and everything is read anew. In a Wayland session the layer
// counts as absent (XWayland shows only part of the desktop).
// Meant for the GUI thread; calls are serialised all the same.
class TX11Windows {
 public:
  // Empty: $DISPLAY at the time of first use.
  explicit TX11Windows(std::string DisplayName = {});
  ~TX11Windows();
  TX11Windows(const TX11Windows&) = delete;
  TX11Windows& operator=(const TX11Windows&) = delete;

  // True when the display opens.
  bool Available();
  // True when a window manager that follows the desktop window hints runs.
  bool HasWindowManager();

  // Every top-level window, topmost first: with a window manager, the windows it manages in
  // their stacking order, then those it does not manage (unmapped, override-redirect); without
  // one, the children of the root in stacking order. Empty without a display.
  std::vector<TXWindowInfo> TopLevelWindows();

  // _NET_WM_NAME, else WM_NAME, as UTF-8, at most 255 characters, ending at a zero byte.
  std::string Title(TXWindow Window);

  // Asks the window to close, as its close button would: through the window manager when one
  // runs, else by WM_DELETE_WINDOW when the window takes it. False when nothing was sent.
  bool Close(TXWindow Window);

  // Drops the connection; the next call opens the display afresh.
  void Reset();

  // On (the default): what was read is kept and the server reports every change to it. Off:
  // each query reads afresh (its requests still sent together) and the server is asked to
  // report nothing, so nothing piles up on its side for a program that no longer asks.
  void SetKeepWatching(bool Keep);

 private:
  struct TImpl;
  std::mutex Lock;
  std::unique_ptr<TImpl> Impl;
};
