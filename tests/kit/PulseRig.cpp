#include "kit/PulseRig.h"

#include "kit/ChildProcess.h"
#include "kit/Files.h"
#include "kit/Wait.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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
  FPid = SpawnChild(
      {PulseAudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
       "--disallow-exit=yes", "--log-target=stderr", "-L", "module-null-sink sink_name=kvnull",
       "-L", "module-native-protocol-unix socket=" + socketPath + " auth-anonymous=1"},
      {out, out, -1, &env});
  close(out);

  bool exited = false;
  const bool up = WaitUntil(
      [&] {
        int status;
        exited = waitpid(FPid, &status, WNOHANG) == FPid;
        return exited || Accepts(socketPath);
      },
      std::chrono::seconds(15), [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  if (exited) {
    FPid = -1;
    throw std::runtime_error("pulseaudio did not start: " + ReadFile(log));
  }
  if (!up) {
    kill(FPid, SIGKILL);
    ReapChild(FPid);
    FPid = -1;
    throw std::runtime_error("pulseaudio did not answer: " + ReadFile(log));
  }

  if (const char* old = getenv("PULSE_SERVER")) {
    FHadServer = true;
    FOldServer = old;
  }
  setenv("PULSE_SERVER", FServer.c_str(), 1);
}

TPulseRig::~TPulseRig() {
  EndChild(FPid);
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
  const std::vector<std::string> env = {"HOME=" + FDir + "/home", "PATH=/usr/bin:/bin"};
  std::string output;
  if (RunCapture(argv, output, &env) != 0)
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
