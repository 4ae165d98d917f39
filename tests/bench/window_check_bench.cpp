// What one Window event check costs on a desktop of 50 application windows under a window
// manager (Xvfb + openbox). Run by hand; round trips can be counted with
//   strace -f -c -e trace=poll,recvmsg,recvfrom,read,sendmsg,writev
//   build-test/tests/window_check_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/XvfbRig.h"
#include "system/MyModulesWindows.h"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

namespace {

constexpr int WindowCount = 50;

// The desktop: one server, one manager and the windows of a test connection, made once.
struct TDesktop {
  TXvfbRig Rig{TXvfbRig::TOptions{1024, 768, true}};
  Display* Dpy = XOpenDisplay(Rig.Display().c_str());

  TDesktop() {
    for (int I = 0; I < WindowCount; ++I) {
      Window W =
          XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 10 + I, 10 + I, 300, 200, 0, 0, 0);
      XStoreName(Dpy, W, ("Document " + std::to_string(I) + " - Editor").c_str());
      XMapWindow(Dpy, W);
    }
    XSync(Dpy, False);
    // The manager takes a moment to frame and list them all.
    ResetWindowConnection();
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    TWindowTitleList List;
    while (std::chrono::steady_clock::now() < Deadline) {
      GetWindowTitles(List);
      if (List.size() >= WindowCount)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TDesktop() { XCloseDisplay(Dpy); }
};

TDesktop& Desktop() {
  static auto* Instance = new TDesktop;  // the server lives until the program ends
  return *Instance;
}

void Check(benchmark::State& State, const std::string& Title) {
  Desktop();
  TWindowTitleList List;
  GetWindowTitles(List);
  if (List.size() < WindowCount) {
    State.SkipWithError("the window manager did not list the windows");
    return;
  }
  // As while a Window event runs.
  auto Watch = State.range(0) ? KeepWindowsWatched() : nullptr;
  for (auto _ : State)
    benchmark::DoNotOptimize(WindowExists(Title));
  State.counters["windows"] = static_cast<double>(List.size());
}

// A title nothing has: the exact lookup looks at every top-level window.
void BM_WindowCheckExactTitle(benchmark::State& State) {
  Check(State, "No such window");
}

// A mask that fits nothing: every shown application window is matched.
void BM_WindowCheckMask(benchmark::State& State) {
  Check(State, "*Report*");
}

}  // namespace

// Argument 1: a Window event runs and the routines follow the server; 0: a look now and then,
// read afresh each time.
BENCHMARK(BM_WindowCheckExactTitle)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowCheckMask)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
