/*
 * Exercises the instance marker, the show-request sender and the request listener with real
 * processes, lock files and Unix sockets. The test binary is also its own helper: main hands over
 * to RunChild when it gets the child flag, and TChild starts such a copy and talks to it through
 * two pipes. The fixture points XDG_RUNTIME_DIR and HOME at fresh folders, so the tests meet no
 * instance outside them. A listener living in the test process gets its requests only while Qt
 * events are handled, so tests must run the event loop before they check a callback count.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/TempEnv.h"
#include "platform/SingleInstance.h"

extern char** environ;

namespace {

// Blanks, brackets and an at sign must all reach the file name unchanged: tests below build the
// marker's path as this name plus ".lock".
const std::string InstanceName = "Korvane [by zelbrin] @ Orrin Taleth";

// This test program run again as another instance: "hold" takes the marker, listens and
// reports each show request on stdout until stdin closes; "send" asks the others to show.
class TChild {
 public:
  // Both pipes are close-on-exec, so a child keeps just the ends copied onto 0 and 1. If it
  // inherited the write end of its own stdin, closing StdIn here would never give it an end of
  // input.
  explicit TChild(const std::string& Mode) {
    int In[2], Out[2];
    EXPECT_EQ(::pipe2(In, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(Out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The copy made by dup2 loses the close-on-exec flag, which is what lets these two descriptors
    // survive the exec.
    posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    // The link is resolved in the spawned process before its exec, when that still runs this same
    // binary. The strings are locals because argv wants writable characters.
    std::string Self = "/proc/self/exe", Flag = "--instance-child", ModeArg = Mode;
    char* Argv[] = {Self.data(), Flag.data(), ModeArg.data(), nullptr};
    EXPECT_EQ(posix_spawn(&Pid, Self.c_str(), &Actions, nullptr, Argv, environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(In[0]);
    ::close(Out[1]);
    StdIn = In[1];
    StdOut = Out[0];
  }
  // The order matters: a "hold" child runs until its stdin ends, so waiting before closing StdIn
  // would block for good. StdOut goes last, so that the child can still write while it finishes.
  ~TChild() {
    if (StdIn >= 0)
      ::close(StdIn);
    Wait();
    ::close(StdOut);
  }

  // The next line the child writes, without its newline; empty at its end or after 20 s.
  std::string ReadLine() {
    // One deadline for the whole line, so a child that sends single bytes cannot stretch the wait.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // One read may bring several lines. With "show\nshow\n" pending, this call returns "show"
      // and leaves "show\n" for the next one.
      if (const std::size_t End = Pending.find('\n'); End != std::string::npos) {
        std::string Line = Pending.substr(0, End);
        Pending.erase(0, End + 1);
        return Line;
      }
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          Deadline - std::chrono::steady_clock::now());
      pollfd P{StdOut, POLLIN, 0};
      // A line cut off by the time-out is not returned; its bytes stay in Pending.
      if (Left.count() <= 0 || ::poll(&P, 1, static_cast<int>(Left.count())) <= 0)
        return {};
      char Buffer[256];
      const ssize_t N = ::read(StdOut, Buffer, sizeof(Buffer));
      if (N <= 0)
        return {};
      Pending.append(Buffer, static_cast<std::size_t>(N));
    }
  }
  // Lines already written, without blocking.
  std::string Available() {
    // Returns the unread text without consuming it, including what an earlier ReadLine left over.
    // A poll time-out of zero stops the loop once the pipe is empty.
    pollfd P{StdOut, POLLIN, 0};
    while (::poll(&P, 1, 0) > 0) {
      char Buffer[256];
      const ssize_t N = ::read(StdOut, Buffer, sizeof(Buffer));
      if (N <= 0)
        break;
      Pending.append(Buffer, static_cast<std::size_t>(N));
    }
    return Pending;
  }
  // SIGKILL lets no destructor run in the child, so its socket file stays behind. Call this before
  // any Wait: that sets Pid to -1, which kill takes as every process it may signal.
  void Kill() {
    ::kill(Pid, SIGKILL);
    Wait();
  }
  // May be called repeatedly: after the first time Pid is -1 and the stored status is returned.
  // That is how the destructor can follow Kill. The value is the raw waitpid status, not an exit
  // code.
  int Wait() {
    if (Pid > 0) {
      while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
      }
      Pid = -1;
    }
    return Status;
  }

 private:
  pid_t Pid = -1;
  int Status = 0;
  int StdIn = -1;
  int StdOut = -1;
  std::string Pending;
};

// In "hold" mode the marker and the listener are locals, so both last exactly as long as the event
// loop and are released in an orderly way when stdin closes. "send" returns before taking a
// marker.
int RunChild(const std::string& Mode) {
  int Argc = 1;
  char Name[] = "instance-child";
  char* Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);
  if (Mode == "send") {
    std::printf("sent=%d\n", RequestShowInstances(InstanceName));
    return 0;
  }
  TInstanceLock Lock(InstanceName);
  TShowRequestListener Listener(InstanceName, [] {
    std::printf("show\n");
    // Stdout is a pipe here and thus fully buffered; without the flush the parent would see
    // nothing until the child exits.
    std::fflush(stdout);
  });
  // Printed after both objects are built, so a parent that has read this line knows that requests
  // can already be sent.
  std::printf("running=%d listening=%d\n", Lock.AnotherRunning() ? 1 : 0,
              Listener.Listening() ? 1 : 0);
  std::fflush(stdout);
  QSocketNotifier StdIn(0, QSocketNotifier::Read);
  // End of input also makes the descriptor readable, with a read of 0 bytes, and that quits the
  // loop. Any bytes that do arrive are dropped.
  QObject::connect(&StdIn, &QSocketNotifier::activated, [&] {
    char Buffer[64];
    if (::read(0, Buffer, sizeof(Buffer)) <= 0)
      QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}

// Member order counts: the folders exist before the variables name them and are removed after the
// variables' scopes end. The runtime folder sits in /tmp to keep socket paths short, as a Unix
// socket address on Linux has room for 108 bytes.
struct InstanceFixture : ::testing::Test {
  TTempDir Runtime{"/tmp"};
  TTempDir Home;
  TEnvScope RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.Path};
  TEnvScope HomeEnv{"HOME", Home.Path};
};

// The percent sign is escaped as well, so that different names keep different stems: "a/b" gives
// "a%2Fb", while a literal "a%2Fb" would give "a%252Fb". Bytes above 0x7F stay, which keeps UTF-8
// names readable.
TEST(InstanceFileStem, KeepsTheNameButNeverMakesAPathOrHiddenControlBytes) {
  const struct {
    std::string Name, Stem;
  } Cases[] = {
      {InstanceName, InstanceName},
      {"../up/and%away", "..%2Fup%2Fand%25away"},
      {std::string("line\nbreak\x7f", 11), "line%0Abreak%7F"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(InstanceFileStem(Case.Name), Case.Stem) << Case.Name;
}

TEST_F(InstanceFixture, FolderIsTheRuntimeFolderOnlyWhenItIsPrivate) {
  const std::string Fallback = (Home.Path / ".cache/korvane").string();
  // The mode is set again with chmod because mkdir's mode is reduced by the umask, which often
  // takes away group write.
  const std::string Open = (Runtime.Path / "open").string();
  ::mkdir(Open.c_str(), 0700);
  ::chmod(Open.c_str(), 0770);
  const struct {
    const char* What;
    std::optional<std::string> Runtime;
    std::string Expected;
  } Cases[] = {
      {"private", Runtime.Path, Runtime.Path},
      {"group-writable", Open, Fallback},
      {"missing", (Runtime.Path / "missing").string(), Fallback},
      {"relative", std::string("relative/dir"), Fallback},
      {"unset", std::nullopt, Fallback},
  };
  for (const auto& Case : Cases) {
    TEnvScope Env("XDG_RUNTIME_DIR", Case.Runtime);
    std::string Error;
    EXPECT_EQ(InstanceFolder(&Error), Case.Expected) << Case.What << ": " << Error;
  }
  // Nothing in this test creates the fallback folder, so its existence and its 0700 mode are the
  // work of InstanceFolder. With lstat, a link in its place would not pass as the folder.
  struct stat St {};
  ASSERT_EQ(::lstat(Fallback.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);

  // A fallback folder that others may write to is refused, and so is the marker.
  ::chmod(Fallback.c_str(), 0777);
  TEnvScope Env("XDG_RUNTIME_DIR", std::nullopt);
  std::string Error;
  EXPECT_EQ(InstanceFolder(&Error), "");
  EXPECT_NE(Error.find("writable by other users"), std::string::npos) << Error;
  // With no usable folder the lock reports another instance as running and sets Error as well.
  // Only the error text tells this apart from a real second instance.
  TInstanceLock Lock(InstanceName);
  EXPECT_TRUE(Lock.AnotherRunning());
  EXPECT_FALSE(Lock.Error().empty());
}

TEST_F(InstanceFixture, MarkerIsSharedByEveryLiveInstanceInThisProcessToo) {
  auto First = std::make_unique<TInstanceLock>(InstanceName);
  EXPECT_FALSE(First->AnotherRunning()) << First->Error();
  EXPECT_TRUE(First->Error().empty());
  // Two locks in one process must see each other. Locks owned by the process as a whole, such as
  // fcntl record locks, would not conflict here.
  auto Second = std::make_unique<TInstanceLock>(InstanceName);
  EXPECT_TRUE(Second->AnotherRunning());
  EXPECT_TRUE(Second->Error().empty()) << Second->Error();
  // The second keeps the marker alive after the first has gone.
  First.reset();
  // The temporary takes part in the marker only until the end of this statement, so it does not
  // disturb the check after Second is gone.
  EXPECT_TRUE(TInstanceLock(InstanceName).AnotherRunning());
  Second.reset();
  EXPECT_FALSE(TInstanceLock(InstanceName).AnotherRunning());

  struct stat St {};
  ASSERT_EQ(::lstat((Runtime.Path.string() + "/" + InstanceName + ".lock").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

// The link dangles on purpose: an open that followed it with O_CREAT would create the target,
// which the last check would find.
TEST_F(InstanceFixture, MarkerIsNeverFollowedThroughALink) {
  TTempDir Elsewhere;
  const std::string Target = (Elsewhere.Path / "target").string();
  ASSERT_EQ(
      ::symlink(Target.c_str(), (Runtime.Path.string() + "/" + InstanceName + ".lock").c_str()), 0);
  TInstanceLock Lock(InstanceName);
  EXPECT_TRUE(Lock.AnotherRunning());
  EXPECT_FALSE(Lock.Error().empty());
  EXPECT_FALSE(std::filesystem::exists(Target));
}

TEST_F(InstanceFixture, SecondProcessSeesTheFirstAndAsksItToShowItself) {
  TChild First("hold");
  ASSERT_EQ(First.ReadLine(), "running=0 listening=1");

  auto Second = std::make_unique<TInstanceLock>(InstanceName);
  EXPECT_TRUE(Second->AnotherRunning());
  // Just one listener is reached, the child's: Second holds the marker but does not listen.
  EXPECT_EQ(RequestShowInstances(InstanceName), 1);
  EXPECT_EQ(First.ReadLine(), "show");
  EXPECT_EQ(RequestShowInstances(InstanceName), 1);
  EXPECT_EQ(First.ReadLine(), "show");
  EXPECT_EQ(First.Available(), "");  // one show per request

  // Killed outright, the first leaves a socket file behind; the marker stays while the
  // second lives.
  First.Kill();
  EXPECT_TRUE(TInstanceLock(InstanceName).AnotherRunning());
  // Adds one for each matching entry. The file must be there first, otherwise the later check for
  // its removal would prove nothing.
  std::size_t Sockets = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Runtime.Path))
    Sockets += Entry.path().extension() == ".sock";
  EXPECT_EQ(Sockets, 1u);
  // Nobody accepts on the leftover socket any more, so it does not count as reached, and the
  // request clears the file away.
  EXPECT_EQ(RequestShowInstances(InstanceName), 0);
  for (const auto& Entry : std::filesystem::directory_iterator(Runtime.Path))
    EXPECT_NE(Entry.path().extension(), ".sock") << "stale socket kept: " << Entry.path();

  Second.reset();
  EXPECT_FALSE(TInstanceLock(InstanceName).AnotherRunning());
}

// All eight are spawned before any output is read, so their starts overlap. Each one holds the
// marker until its TChild is destroyed, so a late starter cannot find it free again.
TEST_F(InstanceFixture, InstancesStartingTogetherFindExactlyOneFirst) {
  std::vector<std::unique_ptr<TChild>> Children;
  for (int I = 0; I < 8; ++I)
    Children.push_back(std::make_unique<TChild>("hold"));
  int First = 0;
  for (auto& Child : Children) {
    const std::string Line = Child->ReadLine();
    ASSERT_NE(Line, "");
    First += Line.rfind("running=0", 0) == 0;
  }
  EXPECT_EQ(First, 1);
}

TEST_F(InstanceFixture, ShowRequestsReachEveryOtherInstanceButNotTheSender) {
  int Shows = 0;
  TShowRequestListener Listener(InstanceName, [&] { ++Shows; });
  ASSERT_TRUE(Listener.Listening()) << Listener.Error();
  TChild Other("hold");
  // The child finds no other instance although a listener exists in this process: the marker
  // decides that, not the socket.
  ASSERT_EQ(Other.ReadLine(), "running=0 listening=1");

  TChild Sender("send");
  // No Qt events are handled while ReadLine blocks, so the sender has to count this process's
  // listener before its callback has run.
  EXPECT_EQ(Sender.ReadLine(), "sent=2");
  EXPECT_EQ(Other.ReadLine(), "show");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shows == 1; }, 20000));

  // This process's own listener is skipped.
  EXPECT_EQ(RequestShowInstances(InstanceName), 1);
  EXPECT_EQ(Other.ReadLine(), "show");
  // Gives a request wrongly sent to this process the chance to arrive before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(Shows, 1);
}

TEST(ShowRequestListener, WorksInAFolderTooDeepForASocketAddress) {
  TTempDir Base{"/tmp"};
  std::string Deep = Base.Path;
  // Each step adds 18 characters and must be created on its own, as mkdir makes one level. A base
  // of 20 characters ends at 128 after six steps, beyond the 108 bytes of a socket address.
  while (Deep.size() < 120) {
    Deep += "/deeper-and-deeper";
    ASSERT_EQ(::mkdir(Deep.c_str(), 0700), 0);
  }
  TEnvScope Env("XDG_RUNTIME_DIR", Deep);
  int Shows = 0;
  TShowRequestListener Listener(InstanceName, [&] { ++Shows; });
  ASSERT_TRUE(Listener.Listening()) << Listener.Error();
  // The path reported is the real one under the deep folder, whatever way was used to bind it.
  EXPECT_EQ(Listener.SocketPath().rfind(Deep + "/", 0), 0u);
  TChild Sender("send");
  EXPECT_EQ(Sender.ReadLine(), "sent=1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shows == 1; }, 20000));
}

// Connects to the listener as a client that writes Bytes, optionally ends its side, and
// waits until the listener hangs up: handling events when the listener lives in this process,
// blocked when it lives in another.
bool ListenerHangsUpAfter(const std::string& SocketPath, const std::string& Bytes, bool EndWriting,
                          bool HandleEvents = true) {
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, SocketPath.c_str(), sizeof(Address.sun_path) - 1);
  bool HungUp = false;
  // MSG_NOSIGNAL turns a hang-up during the send into an error instead of a fatal SIGPIPE. Empty
  // Bytes pass too, since 0 bytes sent equals size 0. A failed connect or send returns false, just
  // like a listener that never hangs up.
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Bytes.size())) {
    if (EndWriting)
      ::shutdown(Fd, SHUT_WR);
    const auto Closed = [&] {
      char C;
      const ssize_t N = ::recv(Fd, &C, 1, MSG_DONTWAIT);
      // Zero is an orderly close; an error such as a connection reset counts as a hang-up too.
      // EAGAIN means that the connection is still open.
      return N == 0 || (N < 0 && errno != EAGAIN);
    };
    if (HandleEvents) {
      HungUp = QTest::qWaitFor(Closed, 20000);
    } else {
      pollfd P{Fd, POLLIN, 0};
      HungUp = ::poll(&P, 1, 20000) == 1 && Closed();
    }
  }
  ::close(Fd);
  return HungUp;
}

TEST_F(InstanceFixture, OnlyTheExactRequestLineShows) {
  int Shows = 0;
  TShowRequestListener Listener(
      InstanceName, [&] { ++Shows; }, 50);
  ASSERT_TRUE(Listener.Listening()) << Listener.Error();
  // A show takes exactly "SHOW\n" followed by the end of writing. "SHOW\nSHOW\n" begins correctly
  // but goes on, so it counts 0, not 2. The last case proves that the refused ones left the
  // listener working.
  const struct {
    const char* What;
    std::string Bytes;
    bool EndWriting;
    int Shows;
  } Cases[] = {
      {"the request", "SHOW\n", true, 1},
      {"nothing", "", true, 0},
      {"no line end", "SHOW", true, 0},
      {"lower case", "show\n", true, 0},
      {"twice", "SHOW\nSHOW\n", true, 0},
      {"too long, never ended", std::string(17, 'S'), false, 0},
      {"line but never ended", "SHOW\n", false, 0},  // the read time-out ends it
      {"again", "SHOW\n", true, 1},
  };
  for (const auto& Case : Cases) {
    Shows = 0;
    EXPECT_TRUE(ListenerHangsUpAfter(Listener.SocketPath(), Case.Bytes, Case.EndWriting))
        << Case.What;
    QCoreApplication::processEvents();
    EXPECT_EQ(Shows, Case.Shows) << Case.What;
  }
}

TEST_F(InstanceFixture, ARequestWaitingWhileDescriptorsRunOutIsTakenOnceSomeAreFree) {
  int Shows = 0;
  TShowRequestListener Listener(InstanceName, [&] { ++Shows; });
  ASSERT_TRUE(Listener.Listening()) << Listener.Error();
  // Created before the descriptors run out; connecting later needs no further one on this side.
  const int Client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(Client, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::snprintf(Address.sun_path, sizeof(Address.sun_path), "%s", Listener.SocketPath().c_str());
  // Every free descriptor taken, under a small limit: the listener cannot accept.
  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Saved), 0);
  rlimit Small = Saved;
  // Only the soft limit is lowered, so it can be raised again afterwards, and the loop below ends
  // after some 500 opens at most.
  Small.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Small), 0);
  std::vector<int> Taken;
  for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    Taken.push_back(Fd);
  // The kernel queues the connection and its five bytes without an accept, so the client succeeds
  // even though the listener has no descriptor for it.
  ASSERT_EQ(::connect(Client, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)), 0);
  ASSERT_EQ(::write(Client, "SHOW\n", 5), 5);
  ::shutdown(Client, SHUT_WR);
  for (int I = 0; I < 5; ++I)
    QCoreApplication::processEvents();
  EXPECT_EQ(Shows, 0);
  for (int Fd : Taken)
    ::close(Fd);
  ::setrlimit(RLIMIT_NOFILE, &Saved);
  // No new client connects, so the listener has to come back to the queued one by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shows == 1; }, 5000));
  ::close(Client);
}

TEST_F(InstanceFixture, ListenerIgnoresPeersOfAnotherUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can connect as another user";
  int Shows = 0;
  TShowRequestListener Listener(InstanceName, [&] { ++Shows; });
  ASSERT_TRUE(Listener.Listening()) << Listener.Error();
  // Open the way through the file system, so that only the peer check stands.
  ASSERT_EQ(::chmod(Runtime.Path.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(Listener.SocketPath().c_str(), 0666), 0);

  // The root round is the control: it shows that the path is open and that the refusal in the
  // first round comes from the user ID.
  for (const uid_t Uid : {uid_t{65534}, uid_t{0}}) {
    Shows = 0;
    // The child leaves through _exit, so it runs no exit handlers and no destructor of the
    // listener it shares a copy of, which would remove the socket file.
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      // The group goes first: once the user ID is given up, the process may no longer change its
      // group.
      if (Uid != 0 && (::setgid(65534) != 0 || ::setuid(Uid) != 0))
        ::_exit(2);
      ::_exit(ListenerHangsUpAfter(Listener.SocketPath(), "SHOW\n", true, false) ? 0 : 1);
    }
    int Status = -1;
    // Must not be a blocking waitpid: the child waits for a hang-up that the listener gives only
    // while this process handles events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(Pid, &Status, WNOHANG) == Pid; }, 20000));
    // Both users see a hang-up, so the exit code is 0 either way; only the number of shows
    // differs.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    QCoreApplication::processEvents();
    EXPECT_EQ(Shows, Uid == 0 ? 1 : 0) << "uid " << Uid;
  }
}

TEST_F(InstanceFixture, ListenerRemovesItsSocketWhenItGoes) {
  std::string Path;
  {
    TShowRequestListener Listener(InstanceName, [] {});
    ASSERT_TRUE(Listener.Listening()) << Listener.Error();
    Path = Listener.SocketPath();
    EXPECT_TRUE(std::filesystem::exists(Path));
  }
  EXPECT_FALSE(std::filesystem::exists(Path));
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before anything else is set up, because RunChild makes its own QCoreApplication and a
  // process may have only one at a time.
  if (argc == 3 && std::string(argv[1]) == "--instance-child")
    return RunChild(argv[2]);
  QCoreApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
