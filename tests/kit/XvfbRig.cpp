/*
 * Runs Xvfb and, on request, openbox as child processes, and finds out by polling when each is
 * really usable. StartServer learns the display number through a pipe and exports it in DISPLAY;
 * the functions that deal with the window manager then open short-lived connections to that
 * display. Starting openbox takes two checks in order, first the selection and then a probe
 * window, and stopping it waits for the selection to be released. The two process ids are the
 * rig's main state: a positive WmPid means that a manager is running.
 */
#include "kit/XvfbRig.h"

#include "kit/ChildProcess.h"
#include "kit/Wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Bounds each wait separately. A start with a window manager has four of them (display number,
// selection, probe, client list), so it can take about a minute before it gives up.
constexpr auto StartLimit = std::chrono::seconds(15);

// Between two looks at the server.
void PollPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Starts Args[0] from PATH with standard output and error on /dev/null; Keep (when >= 0) is
// handed to the child as descriptor 3.
pid_t SpawnQuiet(const std::vector<std::string>& Args, int Keep) {
  const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (Null < 0)
    throw std::runtime_error("cannot open /dev/null");
  // The parent's descriptor is closed whether or not the spawn succeeds, so repeated starts do not
  // use up descriptors.
  try {
    const pid_t Pid = SpawnChild(Args, {Null, Null, Keep});
    close(Null);
    return Pid;
  } catch (...) {
    close(Null);
    throw;
  }
}

}  // namespace

TXvfbRig::TXvfbRig() : TXvfbRig(TOptions{}) {}

TXvfbRig::TXvfbRig(const TOptions& Options) {
  if (const char* Old = std::getenv("DISPLAY"))
    OldDisplay = Old;
  StartServer(Options);
  if (Options.WindowManager) {
    try {
      StartWindowManager();
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the server started
      // above has to be ended here.
      EndChild(XvfbPid);
      throw;
    }
  }
}

TXvfbRig::~TXvfbRig() {
  EndChild(WmPid);
  EndChild(XvfbPid);
  // Set only when StopServerHoldingDisplay made the lock file. Removing it gives the display
  // number back to other servers.
  if (!HeldLock.empty())
    unlink(HeldLock.c_str());
  if (OldDisplay)
    setenv("DISPLAY", OldDisplay->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

bool TXvfbRig::StopServerHoldingDisplay() {
  EndChild(WmPid);
  EndChild(XvfbPid);
  // The X servers' own lock: a file naming a live process keeps the number taken.
  const std::string Lock = "/tmp/.X" + std::to_string(Number) + "-lock";
  // O_EXCL makes this fail when another server has already created the file, so a lock that
  // belongs to someone else is neither overwritten nor, later, unlinked by the destructor.
  const int Fd = open(Lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (Fd < 0)
    return false;
  // Remembered before the write, so the destructor removes the file even if writing the process id
  // fails.
  HeldLock = Lock;
  char Pid[16];
  // The lock format is the process id padded to ten characters and a newline: 1234 becomes six
  // spaces, "1234" and the newline, 11 bytes. The test's own id is used because it stays alive as
  // long as the rig needs the number.
  const int N = snprintf(Pid, sizeof Pid, "%10d\n", static_cast<int>(getpid()));
  const bool Written = write(Fd, Pid, static_cast<std::size_t>(N)) == N;
  close(Fd);
  return Written;
}

void TXvfbRig::StartServer(const TOptions& Options) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::string Screen = std::to_string(Options.Width) + "x" + std::to_string(Options.Height) + "x24";
  try {
    XvfbPid = SpawnQuiet(
        {"Xvfb", "-noreset", "-nolisten", "tcp", "-displayfd", "3", "-screen", "0", Screen},
        Pipe[1]);
  } catch (...) {
    close(Pipe[0]);
    close(Pipe[1]);
    throw;
  }
  // With the parent's write end closed, an Xvfb that dies early gives end of file on the pipe at
  // once; otherwise the loop below would sit out the whole limit.
  close(Pipe[1]);

  // Xvfb writes the display number and a newline once it accepts clients.
  std::string Text;
  auto Deadline = std::chrono::steady_clock::now() + StartLimit;
  while (Text.find('\n') == std::string::npos) {
    // Worked out anew each round, so interrupted polls and partial reads do not extend the limit.
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      break;
    pollfd P{Pipe[0], POLLIN, 0};
    int R = poll(&P, 1, static_cast<int>(Left.count()));
    if (R < 0 && errno == EINTR)
      continue;
    if (R <= 0)
      break;
    char Buf[32];
    ssize_t N = read(Pipe[0], Buf, sizeof Buf);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Text.append(Buf, static_cast<size_t>(N));
  }
  close(Pipe[0]);
  // The newline is required, not just digits: a lone "1" could be the first part of "12".
  if (Text.find('\n') == std::string::npos) {
    EndChild(XvfbPid);
    throw std::runtime_error("Xvfb did not start");
  }
  Number = std::stoi(Text);
  DisplayName = ":" + std::to_string(Number);
  setenv("DISPLAY", DisplayName.c_str(), 1);
}

// True when some client owns WM_S0, the root's check property names a window, and that window's
// own check property names itself. The last step tells a live manager from a stale property.
bool TXvfbRig::WmSelectionOwned() const {
  ::Display* Dpy = XOpenDisplay(DisplayName.c_str());
  if (!Dpy)
    return false;
  // A window manager that has gone leaves its check property on the root behind, naming a
  // window that no longer exists: ask that window, with errors ignored.
  auto OldHandler = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  Atom Check = XInternAtom(Dpy, "_NET_SUPPORTING_WM_CHECK", False);
  auto ReadCheck = [&](Window W) -> Window {
    Atom Type;
    int Format;
    unsigned long Items, After;
    unsigned char* Data = nullptr;
    Window Result = None;
    if (XGetWindowProperty(Dpy, W, Check, 0, 1, False, XA_WINDOW, &Type, &Format, &Items, &After,
                           &Data) == Success &&
        Data && Items == 1 && Format == 32)
      Result = static_cast<Window>(*reinterpret_cast<unsigned long*>(Data));
    if (Data)
      XFree(Data);
    return Result;
  };
  bool Owned = XGetSelectionOwner(Dpy, XInternAtom(Dpy, "WM_S0", False)) != None;
  if (Owned) {
    Window W = ReadCheck(DefaultRootWindow(Dpy));
    Owned = W != None && ReadCheck(W) == W;
  }
  // Flushes out any late errors while the ignoring handler is still in place.
  XSync(Dpy, False);
  XSetErrorHandler(OldHandler);
  XCloseDisplay(Dpy);
  return Owned;
}

void TXvfbRig::StartWindowManager() {
  if (WmPid > 0)
    return;
  WmPid = SpawnQuiet({"openbox", "--sm-disable"}, -1);
  // The probe is tried only once the selection is owned. If either check fails, openbox is ended,
  // so HasWindowManager does not report a manager that never became ready.
  if (!WaitUntil([this] { return WmSelectionOwned(); }, StartLimit, PollPause) ||
      !WaitForManagedProbe()) {
    EndChild(WmPid);
    throw std::runtime_error("openbox did not start managing windows");
  }
}

// openbox owns the selection a moment before it manages windows, and a window mapped in that
// moment is never managed: a probe window shows when it really is ready.
bool TXvfbRig::WaitForManagedProbe() const {
  ::Display* Dpy = XOpenDisplay(DisplayName.c_str());
  if (!Dpy)
    return false;
  Window Probe = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 10, 10, 0, 0, 0);
  XStoreName(Dpy, Probe, "rig probe");
  Atom WmState = XInternAtom(Dpy, "WM_STATE", False);
  bool Managed = false;
  auto Deadline = std::chrono::steady_clock::now() + StartLimit;
  while (!Managed && std::chrono::steady_clock::now() < Deadline) {
    // Mapped again each round: a map request made too early is lost.
    XMapWindow(Dpy, Probe);
    XSync(Dpy, False);
    // Up to 20 looks 10 ms apart, so about 200 ms pass before the window is mapped again.
    for (int I = 0; I < 20 && !Managed; ++I) {
      Atom Type = None;
      int Format;
      unsigned long Items, After;
      unsigned char* Data = nullptr;
      XGetWindowProperty(Dpy, Probe, WmState, 0, 2, False, WmState, &Type, &Format, &Items, &After,
                         &Data);
      if (Data)
        XFree(Data);
      // The manager sets WM_STATE on windows it manages; while the property is absent, Type comes
      // back as None.
      Managed = Type == WmState;
      if (!Managed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  XDestroyWindow(Dpy, Probe);
  XSync(Dpy, False);
  XCloseDisplay(Dpy);
  // The destroyed probe leaves the client list before anyone reads it.
  WaitUntil(
      [this, Probe] {
        ::Display* D = XOpenDisplay(DisplayName.c_str());
        // False here means "look again", so a failed connection is retried until the limit.
        if (!D)
          return false;
        Atom Type;
        int Format;
        unsigned long Items = 0, After;
        unsigned char* Data = nullptr;
        bool Listed = false;
        if (XGetWindowProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_CLIENT_LIST", False),
                               0, 1 << 16, False, XA_WINDOW, &Type, &Format, &Items, &After,
                               &Data) == Success &&
            Data && Format == 32) {
          auto* W = reinterpret_cast<unsigned long*>(Data);
          for (unsigned long I = 0; I < Items; ++I)
            Listed = Listed || W[I] == Probe;
        }
        if (Data)
          XFree(Data);
        XCloseDisplay(D);
        return !Listed;
      },
      StartLimit, PollPause);
  // The wait for the client list has no say in the result; if it runs out, Managed stands as it
  // is.
  return Managed;
}

void TXvfbRig::StopWindowManager() {
  if (WmPid <= 0)
    return;
  EndChild(WmPid);
  WaitUntil(
      [this] {
        ::Display* Dpy = XOpenDisplay(DisplayName.c_str());
        if (!Dpy)
          return false;
        // Asked over a new connection each round; a server that cannot be reached counts as not
        // yet free, and the wait then ends at its limit without an error.
        bool Free = XGetSelectionOwner(Dpy, XInternAtom(Dpy, "WM_S0", False)) == None;
        XCloseDisplay(Dpy);
        return Free;
      },
      StartLimit, PollPause);
}
