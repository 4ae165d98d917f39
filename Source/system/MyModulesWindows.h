#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CpuSampler.h"
#include "platform/ProcessList.h"

// Windows, processes and load. Failures come back as the plain result (False, 0, -1, empty);
// only a window lookup by an invalid mask and the processor sampler raise.

// A top-level window of the desktop; 0 is none.
using TWindowHandle = std::uint64_t;

struct TWindowTitleItem {
  std::string Title;
  TWindowHandle Wnd = 0;
};
using TWindowTitleList = std::vector<TWindowTitleItem>;

struct TProcessItem {
  // The executable's file name without its folder.
  std::string Name;
  std::uint32_t ProcessID = 0;
};
using TProcessItemList = std::vector<TProcessItem>;

// Windows: the X display, on the GUI thread.

// The window's title, at most 255 characters.
std::string GetWindowTitle(TWindowHandle Wnd);
// Clears List, then appends every shown application window whose title is not blank, topmost
// first, each with its handle.
void GetWindowTitles(TWindowTitleList& List);
// While a returned token lives (a Window event runs), the window routines keep what they read
// and follow the server's notifications, so a look costs one round trip; without any, each look
// reads afresh and nothing is watched.
std::shared_ptr<void> KeepWindowsWatched();
// A text holding "*" or "?" is a mask, matched against GetWindowTitles in its order; any other
// text must equal a top-level window's whole title exactly (hidden and tool windows included).
// 0 for a blank text or when nothing fits. Raises the mask error for an invalid mask.
TWindowHandle FindWindowByTitle(const std::string& TitleOrMask);
bool WindowExists(const std::string& TitleOrMask);
// Asks the first window FindWindowByTitle finds to close; nothing is reported.
void CloseWindowByTitle(const std::string& TitleOrMask);

// Processes: /proc, on any thread.

// Ends the process; False when it cannot be ended (also for 0 and pids above INT_MAX).
bool KillProcessByID(std::uint32_t ProcessID);
// Ends every process whose executable name equals ExeName without regard to case; the count of
// processes ended. 0 for a blank name.
std::int32_t KillProcessByName(const std::string& ExeName);
// Appends (does not clear) every running process; False when the process table cannot be read.
bool GetProcessList(TProcessItemList& List);
// A process named ExeName (without regard to case) runs; with ProcessID not 0, that one.
bool ProcessExists(const std::string& ExeName, std::uint32_t ProcessID);
// The same two for the checks and actions of one engine tick: every call with the Tick of the
// call before reads the table as that call found it, unless a process was started or ended
// through these routines meanwhile.
bool ProcessExistsAt(std::uint32_t Tick, const std::string& ExeName);
std::int32_t KillProcessByNameAt(std::uint32_t Tick, const std::string& ExeName);

// Starts the command line (split into program and arguments, never through a shell). -1 when
// it cannot be started; with Wait, blocks until it ends and gives its exit code (128 + signal
// for a killed one); else 0 at once.
std::int32_t RunProcess(const std::string& CommandLine, bool Wait);
// The same with the arguments already apart: a path is one argument whatever it holds.
std::int32_t RunProcess(const std::vector<std::string>& Arguments, bool Wait);

// True unless a media player on the session bus is playing or paused.
bool IsWinampStopped();

// The processor load since the previous sample of any caller, 0 to 100. Raises the sampler's
// errors.
std::int32_t GetCPUUsagePercent();
// Takes a sample under the same lock, so the next GetCPUUsagePercent measures from now.
void TakeCpuSample();

// Whether the facilities behind these routines are there at all, for callers that would read
// their absence as a condition met.
bool WindowListAvailable();
// True in a Wayland session, where the X server sees only part of the windows.
bool WindowListPartial();
bool ProcessListAvailable();
bool MediaPlayerStateAvailable();

// The procfs readers behind the process and processor routines. A caller keeps the one it
// started with while a test installs another.
class IProcPlatform {
 public:
  virtual ~IProcPlatform() = default;
  virtual TProcessTable& ProcessTable() = 0;
  virtual TCpuSampler& CpuSampler() = 0;
};

struct TLinuxProcOptions {
  std::string ProcRoot = "/proc";
};

// Both read under the options' root; the sampler starts with no previous sample.
class TLinuxProc final : public IProcPlatform {
 public:
  explicit TLinuxProc(TLinuxProcOptions Options = {});
  TProcessTable& ProcessTable() override { return FTable; }
  TCpuSampler& CpuSampler() override { return FSampler; }

 private:
  TProcessTable FTable;
  TCpuSampler FSampler;
};

IProcPlatform& ProcPlatform();
// Installs Platform (nullptr: a new TLinuxProc) and returns the one it replaces.
std::shared_ptr<IProcPlatform> SetProcPlatform(std::shared_ptr<IProcPlatform> Platform);

// For tests: drops the X connection so the next call opens $DISPLAY afresh.
void ResetWindowConnection();
