#pragma once

// Whether the display the environment names can be opened now: the X server of DISPLAY, or the
// Wayland compositor of WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR, or a path). False when the
// variable is unset or empty. Each call makes one short connection and closes it again.
bool X11DisplayAnswers();
bool WaylandDisplayAnswers();
