#include "platform/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/UniqueFd.h"
#include "platform/X11Connection.h"

namespace {

std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr ? Value : "";
}

}  // namespace

bool X11DisplayAnswers() {
  const std::string Name = Env("DISPLAY");
  return !Name.empty() && static_cast<bool>(TX11Connection(Name));
}

bool WaylandDisplayAnswers() {
  std::string Path = Env("WAYLAND_DISPLAY");
  if (Path.empty())
    return false;
  if (Path.front() != '/') {
    const std::string Runtime = Env("XDG_RUNTIME_DIR");
    if (Runtime.empty())
      return false;
    Path = Runtime + "/" + Path;
  }
  sockaddr_un Address{};
  if (Path.size() >= sizeof(Address.sun_path))
    return false;
  Address.sun_family = AF_UNIX;
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  const TUniqueFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return Fd &&
         ::connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
}
