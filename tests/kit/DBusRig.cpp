/*
 * Runs a private bus daemon and mock services as child processes, and talks to them by running
 * dbus-send. The rig's constructor starts the daemon, reads the address it prints and points both
 * bus variables at it. StartTemplate and StartMock fill in a mock's names and pass it to Launch,
 * which starts the process and waits until it answers. Requests to a mock go through the rig's
 * Send, while the calls it received come back another way, from its log file, which ParseLog turns
 * into records. The socket, configuration and logs live in FDir until the rig is destroyed.
 */
#include "kit/DBusRig.h"

#include "kit/ChildProcess.h"
#include "kit/Files.h"
#include "kit/Wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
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

namespace {

const char* const Python = "/usr/bin/python3";  // the Debian package installs dbusmock for it only
const char* const DBusSend = "/usr/bin/dbus-send";
const char* const MockIface = "org.freedesktop.DBus.Mock";
// The rig's own method on a mock, which runs code for Exec; left out of the call records.
const char* const RigIface = "org.korvane.TestRig";
const char* const RigExec = "KvRigExec";

// Between two looks at the bus.
void PollPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Had tells a variable that was set but empty from one that was not set at all; the latter is
// removed again.
void SetOrUnset(const char* Name, bool Had, const std::string& Value) {
  if (Had) {
    setenv(Name, Value.c_str(), 1);
  } else {
    unsetenv(Name);
  }
}

// One argument of a log line: a quoted string (quotes dropped), a bracketed array or
// dictionary (kept as written), or a bare word.
std::string NextArg(const std::string& Line, size_t& Pos) {
  while (Pos < Line.size() && Line[Pos] == ' ')
    ++Pos;
  const size_t start = Pos;
  if (Line[Pos] == '"') {
    size_t end = Pos + 1;
    // A quote closes the string only before a space or at the end of the line, so quotes inside
    // the text survive: from "a"b" 5 the quote before b is passed over and the result is a"b, with
    // Pos left on the space.
    for (;;) {
      end = Line.find('"', end);
      if (end == std::string::npos || end + 1 == Line.size() || Line[end + 1] == ' ')
        break;
      ++end;
    }
    if (end == std::string::npos)
      end = Line.size();
    Pos = std::min(end + 1, Line.size());
    return Line.substr(start + 1, end - start - 1);
  }
  if (Line[Pos] == '[' || Line[Pos] == '{') {
    // Brackets are counted so that a nested value stays whole: [1, [2, 3]] ends at the second
    // closing bracket, where depth is back at 0. Brackets inside quotes do not count.
    int depth = 0;
    bool quoted = false;
    for (; Pos < Line.size(); ++Pos) {
      const char c = Line[Pos];
      if (c == '"')
        quoted = !quoted;
      if (quoted)
        continue;
      if (c == '[' || c == '{')
        ++depth;
      if ((c == ']' || c == '}') && --depth == 0) {
        ++Pos;
        break;
      }
    }
    return Line.substr(start, Pos - start);
  }
  while (Pos < Line.size() && Line[Pos] != ' ')
    ++Pos;
  return Line.substr(start, Pos - start);
}

// Each line is a time stamp, a method name and its arguments: 12.5 Lock "c1" 3 gives the method
// Lock with the arguments c1 and 3. Lines without a space are skipped.
std::vector<TDBusCallRecord> ParseLog(const std::string& Text) {
  std::vector<TDBusCallRecord> calls;
  std::istringstream lines(Text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t pos = line.find(' ');  // after the time stamp
    if (pos == std::string::npos)
      continue;
    ++pos;
    // Without arguments there is no second space; find then gives npos, which min brings down to
    // the line's length.
    const size_t end = std::min(line.find(' ', pos), line.size());
    TDBusCallRecord call{line.substr(pos, end - pos), {}};
    pos = end;
    if (line.compare(pos, 9, " raised: ") == 0)
      continue;  // the mock's report of a failure
    while (pos < line.size()) {
      call.Args.push_back(NextArg(line, pos));
      while (pos < line.size() && line[pos] == ' ')
        ++pos;
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace

// The log is read and parsed anew on each request, so a result is a snapshot and does not grow
// with later calls.
std::vector<TDBusCallRecord> TDBusMock::Calls() const {
  return ParseLog(ReadFile(FLogFile, FLogStart));
}

std::vector<TDBusCallRecord> TDBusMock::Calls(const std::string& Method) const {
  std::vector<TDBusCallRecord> all = Calls(), some;
  for (auto& c : all) {
    if (c.Method == Method)
      some.push_back(std::move(c));
  }
  return some;
}

// The file itself stays as it is, since the mock is still writing to it; only the place where
// reading starts moves to its present end. With no file yet, reading starts at 0.
void TDBusMock::ClearCalls() {
  struct stat st {};
  FLogStart = stat(FLogFile.c_str(), &st) == 0 ? st.st_size : 0;
}

// The texts reach dbus-send as separate arguments with no shell between, so Code may hold quotes
// and line breaks.
void TDBusMock::AddMethod(const std::string& Interface, const std::string& Name,
                          const std::string& InSig, const std::string& OutSig,
                          const std::string& Code) {
  MockCall("AddMethod", {"string:" + Interface, "string:" + Name, "string:" + InSig,
                         "string:" + OutSig, "string:" + Code});
}

// The prefix is put before the typed value: string:Playing is sent as variant:string:Playing.
void TDBusMock::AddProperty(const std::string& Interface, const std::string& Name,
                            const std::string& Value) {
  MockCall("AddProperty", {"string:" + Interface, "string:" + Name, "variant:" + Value});
}

std::string TDBusMock::MockCall(const std::string& Method, const std::vector<std::string>& Args) {
  return FRig.Send(FBusName, FPath, MockIface, Method, Args);
}

// The code becomes the body of a method on the mock, which is then called. An error raised in it
// comes back as an error reply, and Send turns that into the exception.
void TDBusMock::Exec(const std::string& PythonCode) {
  AddMethod(RigIface, RigExec, "", "", PythonCode);
  FRig.Send(FBusName, FPath, RigIface, RigExec);
}

// EndChild sets FPid to -1, so Running turns false and the rig's destructor can stop the same mock
// again without effect.
void TDBusMock::Stop() {
  EndChild(FPid);
}

TDBusRig::TDBusRig() {
  char dir[] = "/tmp/kvdbus-XXXXXX";  // short: the socket path must fit in sun_path
  if (!mkdtemp(dir))
    throw std::runtime_error("mkdtemp failed");
  FDir = dir;
  const std::string conf = FDir + "/bus.conf";
  {
    // The inner block closes the file, and so writes it out, before the daemon reads it.
    std::ofstream out(conf);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << FDir
        << "/bus</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const int err = open((FDir + "/daemon.err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // The address is printed to descriptor 1, which is the pipe; error output goes to a file that
  // can be quoted if the start fails.
  FDaemon = SpawnChild({"/usr/bin/dbus-daemon", "--config-file=" + conf, "--nofork", "--nopidfile",
                        "--print-address=1"},
                       {fds[1], err});
  // With this copy closed, a daemon that dies early ends the pipe, and the loop below stops at
  // once instead of waiting out its ten seconds.
  close(fds[1]);
  close(err);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The address may arrive in pieces, so it is complete only once the line end is there.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0)
      break;
    line.append(buf, n);
  }
  close(fds[0]);
  if (line.find('\n') == std::string::npos) {
    // The error text is read before its directory is removed. The clean-up is done here because a
    // constructor that throws gets no destructor call.
    const std::string why = ReadFile(FDir + "/daemon.err");
    EndChild(FDaemon);
    std::filesystem::remove_all(FDir);
    throw std::runtime_error("dbus-daemon did not start: " + why);
  }
  FAddress = line.substr(0, line.find('\n'));
  // The old values are copied before setenv replaces them, as the pointer from getenv may not
  // outlive that.
  const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
  FHadSystem = old != nullptr;
  if (old)
    FOldSystem = old;
  old = getenv("DBUS_SESSION_BUS_ADDRESS");
  FHadSession = old != nullptr;
  if (old)
    FOldSession = old;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", FAddress.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", FAddress.c_str(), 1);
}

TDBusRig::~TDBusRig() {
  // Mocks go before the daemon, so that they are not left running on a bus that has vanished.
  for (auto& m : FMocks)
    m->Stop();
  EndChild(FDaemon);
  SetOrUnset("DBUS_SYSTEM_BUS_ADDRESS", FHadSystem, FOldSystem);
  SetOrUnset("DBUS_SESSION_BUS_ADDRESS", FHadSession, FOldSession);
  std::error_code ec;
  // The form with an error code does not throw for a file it cannot remove, which in a destructor
  // would end the process.
  std::filesystem::remove_all(FDir, ec);
}

TDBusRig& TDBusRig::Shared() {
  static TDBusRig rig;
  return rig;
}

TDBusMock& TDBusRig::StartTemplate(const std::string& Template, const std::string& ParametersJson) {
  // The template's own module says which name, object and interface it serves.
  std::string info;
  // Output holds standard error too, so when the module cannot be loaded, info carries Python's
  // message into the exception below.
  const int rc = RunCapture({Python, "-c",
                             "import sys, dbusmock.mockobject as m\n"
                             "t = m.load_module(sys.argv[1])\n"
                             "print(t.BUS_NAME, t.MAIN_OBJ, getattr(t, 'MAIN_IFACE', ''))\n",
                             Template},
                            info);
  std::istringstream fields(info);
  // The constructor is private and open to the rig as a friend, which make_unique is not.
  auto mock = std::unique_ptr<TDBusMock>(new TDBusMock(*this));
  if (rc != 0 || !(fields >> mock->FBusName >> mock->FPath)) {
    throw std::runtime_error("unknown dbusmock template " + Template + ": " + info);
  }
  // A template without MAIN_IFACE prints an empty third field; the read then fails and the
  // interface stays empty.
  fields >> mock->FInterface;
  std::vector<std::string> argv{Python, "-m", "dbusmock", "--template", Template};
  if (!ParametersJson.empty()) {
    argv.push_back("-p");
    argv.push_back(ParametersJson);
  }
  return Launch(std::move(argv), std::move(mock));
}

TDBusMock& TDBusRig::StartMock(const std::string& BusName, const std::string& Path,
                               const std::string& Interface) {
  auto mock = std::unique_ptr<TDBusMock>(new TDBusMock(*this));
  mock->FBusName = BusName;
  mock->FPath = Path;
  mock->FInterface = Interface;
  return Launch({Python, "-m", "dbusmock", BusName, Path, Interface}, std::move(mock));
}

// Shared last step of both ways to start a mock. The mock joins FMocks before the wait, so the rig
// owns it even when the start fails; the reference stays valid as the list grows, because the list
// holds pointers.
TDBusMock& TDBusRig::Launch(std::vector<std::string> Argv, std::unique_ptr<TDBusMock> Mock) {
  // The number rises with each launch, so a mock started again under the same bus name gets a
  // fresh log.
  const std::string stem = FDir + "/mock" + std::to_string(FNextLog++);
  Mock->FLogFile = stem + ".log";
  Argv.push_back("--logfile");
  Argv.push_back(Mock->FLogFile);
  const int err = open((stem + ".err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  Mock->FPid = SpawnChild(Argv, {-1, err});
  close(err);
  TDBusMock& m = *Mock;
  FMocks.push_back(std::move(Mock));
  bool exited = false;
  const bool up = WaitUntil(
      [&] {
        int status;
        // Looking for the exit as well ends the wait early when the mock fails at once, for
        // example on a bad parameter.
        exited = waitpid(m.FPid, &status, WNOHANG) == m.FPid;
        return exited || NameHasOwner(m.FBusName);
      },
      std::chrono::seconds(15), PollPause);
  if (exited || !up) {
    // An exited mock was already reaped by the waitpid above. Its pid may belong to another
    // process by now, so it must not be signalled, and FPid is cleared to keep Stop away from it.
    if (!exited)
      EndChild(m.FPid);
    m.FPid = -1;
    throw std::runtime_error("mock " + m.FBusName + " did not start: " + ReadFile(stem + ".err"));
  }
  // The name is claimed before the template has added its methods; the mock answers calls only
  // once its main loop runs, that is after the template has loaded.
  m.MockCall("GetCalls");
  return m;
}

// The answer is found in the printed reply, where dbus-send writes a boolean as its type and
// value.
bool TDBusRig::NameHasOwner(const std::string& BusName) {
  return Send("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "NameHasOwner", {"string:" + BusName})
             .find("boolean true") != std::string::npos;
}

bool TDBusRig::WaitForName(const std::string& BusName, int TimeoutMs) {
  return WaitUntil([&] { return NameHasOwner(BusName); }, std::chrono::milliseconds(TimeoutMs),
                   PollPause);
}

// Blocks the calling thread until the reply is there, with dbus-send's own limit of ten seconds. A
// service that runs on this same thread could not answer meanwhile.
std::string TDBusRig::Send(const std::string& Dest, const std::string& Path,
                           const std::string& Interface, const std::string& Method,
                           const std::vector<std::string>& Args) {
  // With --print-reply dbus-send waits for the answer and fails on an error reply; without it the
  // call would be sent and its outcome lost.
  std::vector<std::string> argv{
      DBusSend, "--bus=" + FAddress,     "--print-reply", "--reply-timeout=10000", "--dest=" + Dest,
      Path,     Interface + "." + Method};
  argv.insert(argv.end(), Args.begin(), Args.end());
  std::string out;
  if (RunCapture(argv, out) != 0) {
    throw std::runtime_error("dbus-send " + Interface + "." + Method + " failed: " + out);
  }
  return out;
}
