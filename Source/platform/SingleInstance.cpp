#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/ErrorText.h"

namespace {

constexpr char ShowRequest[] = "SHOW\n";
constexpr std::size_t ShowRequestLength = sizeof(ShowRequest) - 1;
// A request longer than this is not ours; reading stops there.
constexpr std::size_t MaxRequestLength = 16;

std::string ErrorText(int Error) {
  return SystemErrorText(Error);
}

// A folder is private when it is a real folder (not a link) of this user that nobody else may
// write to: only then can no one plant or remove files in it.
bool IsPrivateFolder(const std::string& Path, std::string& Why) {
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0) {
    Why = Path + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISDIR(St.st_mode)) {
    Why = Path + ": not a folder";
    return false;
  }
  if (St.st_uid != ::geteuid()) {
    Why = Path + ": owned by another user";
    return false;
  }
  if ((St.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    Why = Path + ": writable by other users";
    return false;
  }
  return true;
}

std::string HomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/')
    return Home;
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Found = nullptr;
  if (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
      Found != nullptr && Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
    return Found->pw_dir;
  return {};
}

bool MakeFolder(const std::string& Path) {
  return ::mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Opens (creating when missing) a regular file of this user, never through a link and never
// truncated; none with errno set otherwise.
TUniqueFd OpenPrivateFile(const std::string& Path) {
  TUniqueFd Fd(::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!Fd)
    return {};
  struct stat St {};
  if (::fstat(Fd.Get(), &St) != 0)
    return {};
  if (!S_ISREG(St.st_mode) || St.st_uid != ::geteuid()) {
    Fd.Reset();
    errno = EPERM;
    return {};
  }
  return Fd;
}

int FlockRetrying(int Fd, int Operation) {
  int Result;
  do {
    Result = ::flock(Fd, Operation);
  } while (Result != 0 && errno == EINTR);
  return Result;
}

// The address of File inside Folder. A path too long for sun_path is reached through
// /proc/self/fd of an O_PATH descriptor of the folder, which must stay open (in DirFd) until
// bind or connect has returned.
bool MakeSocketAddress(const std::string& Folder, const std::string& File, sockaddr_un& Address,
                       TUniqueFd& DirFd) {
  std::memset(&Address, 0, sizeof(Address));
  Address.sun_family = AF_UNIX;
  std::string Path = Folder + "/" + File;
  if (Path.size() >= sizeof(Address.sun_path)) {
    DirFd.Reset(::open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (DirFd.Get() < 0)
      return false;
    Path = "/proc/self/fd/" + std::to_string(DirFd.Get()) + "/" + File;
    if (Path.size() >= sizeof(Address.sun_path)) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  std::memcpy(Address.sun_path, Path.data(), Path.size());
  return true;
}

bool PeerIsThisUser(int Fd) {
  ucred Credentials{};
  socklen_t Length = sizeof(Credentials);
  return ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) == 0 &&
         Length == sizeof(Credentials) && Credentials.uid == ::geteuid();
}

std::string SocketPrefix(const std::string& Name) {
  return InstanceFileStem(Name) + "-";
}

std::string SocketFileName(const std::string& Name, pid_t Pid) {
  return SocketPrefix(Name) + std::to_string(Pid) + ".sock";
}

// "<prefix><digits>.sock"
bool IsSocketFileName(const std::string& File, const std::string& Prefix) {
  constexpr std::string_view Suffix = ".sock";
  if (File.size() <= Prefix.size() + Suffix.size() || File.compare(0, Prefix.size(), Prefix) != 0 ||
      File.compare(File.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
    return false;
  for (std::size_t I = Prefix.size(); I < File.size() - Suffix.size(); ++I)
    if (File[I] < '0' || File[I] > '9')
      return false;
  return true;
}

}  // namespace

std::string InstanceFileStem(const std::string& Name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Stem;
  Stem.reserve(Name.size());
  for (const char C : Name) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte == '/' || Byte == '%' || Byte < 32 || Byte == 127) {
      Stem += '%';
      Stem += Hex[Byte >> 4];
      Stem += Hex[Byte & 15];
    } else {
      Stem += C;
    }
  }
  return Stem;
}

std::string InstanceFolder(std::string* Error) {
  std::string RuntimeWhy;
  if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime != nullptr && *Runtime) {
    if (Runtime[0] == '/' && IsPrivateFolder(Runtime, RuntimeWhy))
      return Runtime;
    if (Runtime[0] != '/')
      RuntimeWhy = "XDG_RUNTIME_DIR is not an absolute path";
  }
  const std::string Home = HomeFolder();
  std::string Why;
  if (Home.empty()) {
    Why = "no home folder";
  } else {
    const std::string Cache = Home + "/.cache";
    const std::string Folder = Cache + "/korvane";
    if (!MakeFolder(Cache) || !MakeFolder(Folder))
      Why = Folder + ": " + ErrorText(errno);
    else if (IsPrivateFolder(Folder, Why))
      return Folder;
  }
  if (Error != nullptr)
    *Error = RuntimeWhy.empty() ? Why : RuntimeWhy + "; " + Why;
  return {};
}

TInstanceLock::TInstanceLock(const std::string& Name) {
  const std::string Folder = InstanceFolder(&FError);
  if (Folder.empty())
    return;
  const std::string Base = Folder + "/" + InstanceFileStem(Name);

  // Held only while testing and taking the marker: flock converts a lock by dropping it first,
  // so without the guard two instances starting together could both find the marker free.
  const TUniqueFd Guard = OpenPrivateFile(Base + ".guard");
  if (Guard.Get() < 0 || FlockRetrying(Guard.Get(), LOCK_EX) != 0) {
    FError = Base + ".guard: " + ErrorText(errno);
    return;
  }
  TUniqueFd Marker = OpenPrivateFile(Base + ".lock");
  if (Marker.Get() < 0) {
    FError = Base + ".lock: " + ErrorText(errno);
    return;
  }
  if (FlockRetrying(Marker.Get(), LOCK_EX | LOCK_NB) == 0) {
    FAnotherRunning = false;
  } else if (errno != EWOULDBLOCK) {
    FError = Base + ".lock: " + ErrorText(errno);
    return;
  }
  // Every instance shares the marker, so it stays while any of them runs.
  FlockRetrying(Marker.Get(), LOCK_SH | LOCK_NB);
  Fd = std::move(Marker);
}

void TInstanceLock::HoldUntilExit() {
  // Left open on purpose: the marker is the process's for the rest of its life.
  [[maybe_unused]] const int Kept = Fd.Release();
}

struct TShowRequestListener::TImpl {
  struct TConnection {
    TUniqueFd Fd;
    std::string Received;
    QObject* Holder = nullptr;  // parent of the read notifier and the deadline timer
    QSocketNotifier* Notifier = nullptr;
    QTimer* Deadline = nullptr;
  };

  std::function<void()> OnShow;
  std::uint32_t ReadTimeoutMs;
  std::string Error;
  std::string Path;
  TUniqueFd ListenFd;
  std::unique_ptr<QObject> Root;
  QObject* ListenNotifier = nullptr;  // a QSocketNotifier, reached through its slot
  std::vector<std::unique_ptr<TConnection>> Connections;

  void Accept();
  void SetListening(bool On) {
    QMetaObject::invokeMethod(ListenNotifier, "setEnabled", Qt::DirectConnection, Q_ARG(bool, On));
  }
  void Read(TConnection* Connection);
  void Close(TConnection* Connection);
};

void TShowRequestListener::TImpl::Accept() {
  for (;;) {
    TUniqueFd Fd(::accept4(ListenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (Fd.Get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The request stays queued and keeps the socket readable: look again a little later
        // instead of spinning.
        SetListening(false);
        QTimer::singleShot(200, Root.get(), [this] { SetListening(true); });
      }
      return;  // EAGAIN: nothing more waiting
    }
    if (!PeerIsThisUser(Fd.Get()))
      continue;
    auto Connection = std::make_unique<TConnection>();
    TConnection* Raw = Connection.get();
    Raw->Fd.Reset(Fd.Release());
    Raw->Holder = new QObject(Root.get());
    Raw->Notifier = new QSocketNotifier(Raw->Fd.Get(), QSocketNotifier::Read, Raw->Holder);
    Raw->Deadline = new QTimer(Raw->Holder);
    Raw->Deadline->setSingleShot(true);
    QObject::connect(Raw->Notifier, &QSocketNotifier::activated, Raw->Holder,
                     [this, Raw] { Read(Raw); });
    QObject::connect(Raw->Deadline, &QTimer::timeout, Raw->Holder, [this, Raw] { Close(Raw); });
    Raw->Deadline->start(static_cast<int>(ReadTimeoutMs));
    Connections.push_back(std::move(Connection));
  }
}

void TShowRequestListener::TImpl::Read(TConnection* Connection) {
  char Buffer[MaxRequestLength + 1];
  for (;;) {
    const ssize_t Count = ::recv(Connection->Fd.Get(), Buffer, sizeof(Buffer), 0);
    if (Count > 0) {
      Connection->Received.append(Buffer, static_cast<std::size_t>(Count));
      if (Connection->Received.size() > MaxRequestLength) {
        Close(Connection);
        return;
      }
      continue;
    }
    if (Count < 0 && errno == EINTR)
      continue;
    if (Count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    // The sender has closed (or the connection failed): the request is complete.
    const bool Accepted = Count == 0 && Connection->Received == ShowRequest;
    Close(Connection);
    if (Accepted) {
      // A copy: the handler may run a nested loop or even destroy the listener.
      const std::function<void()> Handler = OnShow;
      try {
        if (Handler)
          Handler();
      } catch (const std::exception& E) {
        std::fprintf(stderr, "Korvane: show request: %s\n", E.what());
      } catch (...) {
        std::fprintf(stderr, "Korvane: show request failed\n");
      }
    }
    return;
  }
}

void TShowRequestListener::TImpl::Close(TConnection* Connection) {
  // The notifier and the timer may be on the stack of this very call: they go later, and say
  // nothing more in the meantime.
  QObject::disconnect(Connection->Notifier, nullptr, nullptr, nullptr);
  QObject::disconnect(Connection->Deadline, nullptr, nullptr, nullptr);
  Connection->Notifier->setEnabled(false);
  Connection->Deadline->stop();
  Connection->Holder->deleteLater();
  for (auto It = Connections.begin(); It != Connections.end(); ++It) {
    if (It->get() == Connection) {
      Connections.erase(It);
      break;
    }
  }
}

TShowRequestListener::TShowRequestListener(const std::string& Name, std::function<void()> OnShow,
                                           std::uint32_t ReadTimeoutMs)
    : Impl(std::make_unique<TImpl>()) {
  Impl->OnShow = std::move(OnShow);
  Impl->ReadTimeoutMs = ReadTimeoutMs;
  if (QCoreApplication::instance() == nullptr) {
    Impl->Error = "no application object";
    return;
  }
  const std::string Folder = InstanceFolder(&Impl->Error);
  if (Folder.empty())
    return;
  const std::string File = SocketFileName(Name, ::getpid());
  TUniqueFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un Address{};
  TUniqueFd DirFd;
  if (Fd.Get() < 0 || !MakeSocketAddress(Folder, File, Address, DirFd)) {
    Impl->Error = Folder + "/" + File + ": " + ErrorText(errno);
    return;
  }
  // A file of this name is left over from an ended process that had the same pid.
  ::unlink(Address.sun_path);
  if (::bind(Fd.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0 ||
      ::listen(Fd.Get(), 16) != 0) {
    Impl->Error = Folder + "/" + File + ": " + ErrorText(errno);
    return;
  }
  Impl->Path = Folder + "/" + File;
  Impl->ListenFd.Reset(Fd.Release());
  Impl->Root = std::make_unique<QObject>();
  auto* Notifier =
      new QSocketNotifier(Impl->ListenFd.Get(), QSocketNotifier::Read, Impl->Root.get());
  Impl->ListenNotifier = Notifier;
  TImpl* State = Impl.get();
  QObject::connect(Notifier, &QSocketNotifier::activated, Impl->Root.get(),
                   [State] { State->Accept(); });
}

TShowRequestListener::~TShowRequestListener() {
  // Notifiers go before their descriptors are closed.
  Impl->Root.reset();
  Impl->Connections.clear();
  if (Impl->ListenFd.Get() >= 0) {
    Impl->ListenFd.Reset();
    ::unlink(Impl->Path.c_str());
  }
}

bool TShowRequestListener::Listening() const {
  return Impl->ListenFd.Get() >= 0;
}

const std::string& TShowRequestListener::Error() const {
  return Impl->Error;
}

const std::string& TShowRequestListener::SocketPath() const {
  return Impl->Path;
}

int RequestShowInstances(const std::string& Name, std::uint32_t TimeoutMs) {
  const std::string Folder = InstanceFolder();
  if (Folder.empty())
    return 0;
  const std::string Prefix = SocketPrefix(Name);
  const std::string Own = SocketFileName(Name, ::getpid());
  std::vector<std::string> Files;
  if (DIR* Dir = ::opendir(Folder.c_str())) {
    while (const dirent* Entry = ::readdir(Dir)) {
      const std::string File = Entry->d_name;
      if (File != Own && IsSocketFileName(File, Prefix))
        Files.push_back(File);
    }
    ::closedir(Dir);
  }

  int Sent = 0;
  for (const std::string& File : Files) {
    const std::string Path = Folder + "/" + File;
    struct stat St {};
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISSOCK(St.st_mode) || St.st_uid != ::geteuid())
      continue;
    // Blocking, with the time-out applying to both connect and send of a local socket.
    TUniqueFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (Fd.Get() < 0)
      break;
    timeval Timeout{static_cast<time_t>(TimeoutMs / 1000),
                    static_cast<suseconds_t>((TimeoutMs % 1000) * 1000)};
    ::setsockopt(Fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &Timeout, sizeof(Timeout));
    sockaddr_un Address{};
    TUniqueFd DirFd;
    if (!MakeSocketAddress(Folder, File, Address, DirFd))
      continue;
    if (::connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
      if (errno == ECONNREFUSED)
        ::unlink(Address.sun_path);  // nobody listens: its instance has ended
      continue;
    }
    if (!PeerIsThisUser(Fd.Get()))
      continue;
    if (::send(Fd.Get(), ShowRequest, ShowRequestLength, MSG_NOSIGNAL) ==
        static_cast<ssize_t>(ShowRequestLength))
      ++Sent;
  }
  return Sent;
}
