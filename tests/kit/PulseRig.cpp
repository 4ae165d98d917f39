#include "kit/PulseRig.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const char* const PulseAudio = "/usr/bin/pulseaudio";
const char* const PactlProgram = "/usr/bin/pactl";

// Starts Argv with the environment Env, output to OutFd; it dies with the test process.
pid_t Spawn(const std::vector<std::string>& Argv, const std::vector<std::string>& Env, int OutFd) {
  std::vector<char*> args, env;
  for (const auto& a : Argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : Env)
    env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(OutFd, 1);
  dup2(OutFd, 2);
  closefrom(3);
  execve(args[0], args.data(), env.data());
  _exit(127);
}

int Reap(pid_t Pid) {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Accepts(const std::string& SocketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, SocketPath.c_str(), sizeof addr.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

TPulseRig::TPulseRig() {
  char dir[] = "/tmp/kvpulse-XXXXXX";  // short: the socket path must fit in sun_path
  if (!mkdtemp(dir))
    throw std::runtime_error("mkdtemp failed");
  FDir = dir;
  std::filesystem::create_directories(FDir + "/home");
  std::filesystem::create_directories(FDir + "/run");
  const std::string socketPath = FDir + "/native";
  FServer = "unix:" + socketPath;

  const std::string log = FDir + "/server.log";
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0)
    throw std::runtime_error("cannot create " + log);
  // Nothing of the machine's: no bus (it would look for one), its own folders, its own socket.
  const std::vector<std::string> env = {
      "HOME=" + FDir + "/home",
      "XDG_RUNTIME_DIR=" + FDir + "/run",
      "XDG_CONFIG_HOME=" + FDir + "/home/.config",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + FDir + "/no-bus",
      "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + FDir + "/no-bus",
      "PATH=/usr/bin:/bin",
  };
  FPid = Spawn(
      {PulseAudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
       "--disallow-exit=yes", "--log-target=stderr", "-L", "module-null-sink sink_name=kvnull",
       "-L", "module-native-protocol-unix socket=" + socketPath + " auth-anonymous=1"},
      env, out);
  close(out);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!Accepts(socketPath)) {
    int status;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      throw std::runtime_error("pulseaudio did not start: " + ReadAll(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(FPid, SIGKILL);
      Reap(FPid);
      FPid = -1;
      throw std::runtime_error("pulseaudio did not answer: " + ReadAll(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  if (const char* old = getenv("PULSE_SERVER")) {
    FHadServer = true;
    FOldServer = old;
  }
  setenv("PULSE_SERVER", FServer.c_str(), 1);
}

TPulseRig::~TPulseRig() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      int status;
      gone = waitpid(FPid, &status, WNOHANG) == FPid;
      if (!gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) {
      kill(FPid, SIGKILL);
      Reap(FPid);
    }
  }
  if (FHadServer)
    setenv("PULSE_SERVER", FOldServer.c_str(), 1);
  else
    unsetenv("PULSE_SERVER");
  std::error_code ec;
  std::filesystem::remove_all(FDir, ec);
}

TPulseRig& TPulseRig::Shared() {
  static TPulseRig rig;
  return rig;
}

std::string TPulseRig::Pactl(const std::string& Arguments) {
  std::vector<std::string> argv = {PactlProgram, "--server=" + FServer};
  std::istringstream words(Arguments);
  for (std::string w; words >> w;)
    argv.push_back(w);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn(argv, {"HOME=" + FDir + "/home", "PATH=/usr/bin:/bin"}, fds[1]);
  close(fds[1]);
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0)
      output.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(fds[0]);
  const int status = Reap(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("pactl " + Arguments + " failed: " + output);
  return output;
}

bool TPulseRig::OutputMuted() {
  const std::string out = Pactl("get-sink-mute kvnull");
  if (out.find("yes") != std::string::npos)
    return true;
  if (out.find("no") != std::string::npos)
    return false;
  throw std::runtime_error("pactl get-sink-mute said: " + out);
}

void TPulseRig::SetOutputMuted(bool Muted) {
  Pactl(std::string("set-sink-mute kvnull ") + (Muted ? "1" : "0"));
}

int TPulseRig::PlaybackStreams() {
  const std::string out = Pactl("list short sink-inputs");
  int lines = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      ++lines;
  return lines;
}
