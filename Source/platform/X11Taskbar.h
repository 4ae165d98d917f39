#pragma once

#include <cstdint>

// Puts an X11 window in the taskbar or takes it out (_NET_WM_STATE_SKIP_TASKBAR), on a private
// connection to $DISPLAY. Before the window is mapped the property is written directly; after,
// the window manager is asked, as the window-manager hints require. False without a display.
bool SetX11SkipTaskbar(std::uint32_t Window, bool Skip, bool Mapped);
