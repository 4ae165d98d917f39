#include "platform/SessionType.h"

#include <cstdlib>
#include <cstring>

bool IsWaylandSession() {
  const char* Type = std::getenv("XDG_SESSION_TYPE");
  if (Type && std::strcmp(Type, "wayland") == 0)
    return true;
  const char* Compositor = std::getenv("WAYLAND_DISPLAY");
  return Compositor && *Compositor;
}
