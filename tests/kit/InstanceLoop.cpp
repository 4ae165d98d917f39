#include "kit/InstanceLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "kit/Wait.h"

namespace {

// A connection that has sent Request and the end of it; -1 when the socket does not take one.
int SendRequest(const std::string& Socket, const std::string& Request) {
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    return -1;
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, Socket.c_str(), sizeof(Address.sun_path) - 1);
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(Request.size()) &&
      ::shutdown(Fd, SHUT_WR) == 0)
    return Fd;
  ::close(Fd);
  return -1;
}

}  // namespace

bool WaitForInstanceLoop(const std::string& Socket, const std::string& Request,
                         std::chrono::milliseconds Limit, const std::function<bool()>& Alive) {
  int Fd = -1;
  bool Gone = false;
  WaitUntil(
      [&] {
        Gone = !Alive();
        if (!Gone)
          Fd = SendRequest(Socket, Request);
        return Gone || Fd >= 0;
      },
      Limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  if (Fd < 0)
    return false;
  pollfd Wait{Fd, POLLIN, 0};
  char Byte;
  const bool Closed =
      ::poll(&Wait, 1, static_cast<int>(Limit.count())) == 1 && ::recv(Fd, &Byte, 1, 0) == 0;
  ::close(Fd);
  return Closed;
}
