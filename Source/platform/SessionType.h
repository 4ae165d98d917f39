#pragma once

// True in a Wayland session (XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY names a
// compositor). There an X server is only XWayland: it sees the X programs' windows and input
// and nothing of the native ones, so what it tells about the desktop is partial.
bool IsWaylandSession();
