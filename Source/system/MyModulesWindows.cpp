#include "system/MyModulesWindows.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "platform/CpuSampler.h"
#include "platform/MaskMatcher.h"
#include "platform/MediaPlayers.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ProcessWide.h"
#include "platform/SessionType.h"
#include "platform/X11Windows.h"
#include "system/MyModulesText.h"

namespace {

using TProc = TProcessWide<IProcPlatform, TLinuxProc>;

// The window list, one for the whole process.
struct TBackends {
  std::mutex Lock;
  TX11Windows Windows;
  int Watchers = 0;

  TBackends() { Windows.SetKeepWatching(false); }
};

TBackends& Backends() {
  static TBackends Instance;
  return Instance;
}

// Each shares ownership of the whole platform, so an Install meanwhile frees neither.
std::shared_ptr<TProcessTable> Table() {
  auto P = TProc::Share();
  return {P, &P->ProcessTable()};
}

std::shared_ptr<TCpuSampler> Sampler() {
  auto P = TProc::Share();
  return {P, &P->CpuSampler()};
}

TX11Windows& Windows() {
  return Backends().Windows;
}

bool IsMask(const std::string& S) {
  return S.find('*') != std::string::npos || S.find('?') != std::string::npos;
}

// Nearest whole number, a value exactly halfway going to the even neighbour.
double RoundHalfEven(double V) {
  double Floor = std::floor(V);
  double Frac = V - Floor;
  if (Frac > 0.5)
    return Floor + 1;
  if (Frac < 0.5)
    return Floor;
  return std::fmod(Floor, 2.0) == 0 ? Floor : Floor + 1;
}

}  // namespace

std::string GetWindowTitle(TWindowHandle Wnd) {
  return Windows().Title(Wnd);
}

std::shared_ptr<void> KeepWindowsWatched() {
  struct TToken {
    TToken() {
      std::lock_guard<std::mutex> L(Backends().Lock);
      if (Backends().Watchers++ == 0)
        Windows().SetKeepWatching(true);
    }
    ~TToken() {
      std::lock_guard<std::mutex> L(Backends().Lock);
      if (--Backends().Watchers == 0)
        Windows().SetKeepWatching(false);
    }
  };
  return std::make_shared<TToken>();
}

void GetWindowTitles(TWindowTitleList& List) {
  List.clear();
  for (const auto& W : Windows().TopLevelWindows()) {
    if (!W.Visible || W.Tool || TrimText(W.Title).empty())
      continue;
    List.push_back({W.Title, W.Window});
  }
}

TWindowHandle FindWindowByTitle(const std::string& TitleOrMask) {
  if (TrimText(TitleOrMask).empty())
    return 0;
  if (IsMask(TitleOrMask)) {
    // The mask is checked before any window is looked at: an invalid one raises even when no
    // window is open.
    TMask Mask(TitleOrMask);
    TWindowTitleList List;
    GetWindowTitles(List);
    for (const auto& Item : List)
      if (Mask.Matches(Item.Title))
        return Item.Wnd;
    return 0;
  }
  for (const auto& W : Windows().TopLevelWindows())
    if (W.FullTitle == TitleOrMask)
      return W.Window;
  return 0;
}

bool WindowExists(const std::string& TitleOrMask) {
  return FindWindowByTitle(TitleOrMask) != 0;
}

void CloseWindowByTitle(const std::string& TitleOrMask) {
  if (TitleOrMask.empty())
    return;
  if (TWindowHandle Wnd = FindWindowByTitle(TitleOrMask))
    Windows().Close(Wnd);
}

bool KillProcessByID(std::uint32_t ProcessID) {
  auto T = Table();
  const bool Killed = T->Kill(ProcessID);
  T->Outdated();
  return Killed;
}

namespace {

std::int32_t KillNamed(TProcessTable& T, const TProcessSnapshot& List, const std::string& ExeName) {
  std::int32_t Count = 0;
  for (const auto& P : List)
    if (SameText(P.Name, ExeName) && T.Kill(P))
      ++Count;
  T.Outdated();
  return Count;
}

bool AnyNamed(const TProcessSnapshot& List, const std::string& ExeName, std::uint32_t ProcessID) {
  for (const auto& P : List)
    if (SameText(P.Name, ExeName) && (ProcessID == 0 || P.Pid == ProcessID))
      return true;
  return false;
}

}  // namespace

std::int32_t KillProcessByName(const std::string& ExeName) {
  if (TrimText(ExeName).empty())
    return 0;
  auto T = Table();
  TProcessSnapshot List;
  if (!T->Snapshot(List))
    return 0;
  return KillNamed(*T, List, ExeName);
}

std::int32_t KillProcessByNameAt(std::uint32_t Tick, const std::string& ExeName) {
  if (TrimText(ExeName).empty())
    return 0;
  auto T = Table();
  auto List = T->SnapshotAt(Tick);
  return List ? KillNamed(*T, *List, ExeName) : 0;
}

bool GetProcessList(TProcessItemList& List) {
  TProcessSnapshot Snapshot;
  if (!Table()->Snapshot(Snapshot))
    return false;
  for (auto& P : Snapshot)
    List.push_back({std::move(P.Name), P.Pid});
  return true;
}

bool ProcessExists(const std::string& ExeName, std::uint32_t ProcessID) {
  if (TrimText(ExeName).empty())
    return false;
  TProcessSnapshot List;
  return Table()->Snapshot(List) && AnyNamed(List, ExeName, ProcessID);
}

bool ProcessExistsAt(std::uint32_t Tick, const std::string& ExeName) {
  if (TrimText(ExeName).empty())
    return false;
  auto List = Table()->SnapshotAt(Tick);
  return List && AnyNamed(*List, ExeName, 0);
}

std::int32_t RunProcess(const std::string& CommandLine, bool Wait) {
  return RunProcess(SplitCommandLine(CommandLine), Wait);
}

std::int32_t RunProcess(const std::vector<std::string>& Arguments, bool Wait) {
  const std::int32_t Result = RunProgram(Arguments, Wait);
  // A check later in the same tick must see the new process.
  Table()->Outdated();
  return Result;
}

bool IsWinampStopped() {
  return !AnyMediaPlayerActive();
}

std::int32_t GetCPUUsagePercent() {
  auto S = Sampler();
  std::lock_guard<std::mutex> L(S->Mutex());
  S->Sample();
  int N = S->Count();
  // The last instance is the total over all processors: it is left out (the sampler lists the
  // total last).
  if (N > 1)
    --N;
  double Value;
  if (N <= 1) {
    Value = S->Usage(0) * 100;
  } else {
    double Sum = 0;
    for (int I = 0; I < N; ++I)
      Sum += S->Usage(I);
    Value = Sum * 100 / N;
  }
  Value = RoundHalfEven(Value);
  if (!(Value >= 0))
    return 0;
  if (Value > 100)
    return 100;
  return static_cast<std::int32_t>(Value);
}

void TakeCpuSample() {
  auto S = Sampler();
  std::lock_guard<std::mutex> L(S->Mutex());
  S->Sample();
}

bool WindowListAvailable() {
  return Windows().Available();
}

bool WindowListPartial() {
  return IsWaylandSession();
}

bool ProcessListAvailable() {
  return Table()->Readable();
}

bool MediaPlayerStateAvailable() {
  return SessionBusAvailable();
}

TLinuxProc::TLinuxProc(TLinuxProcOptions Options)
    : FTable(Options.ProcRoot), FSampler(Options.ProcRoot) {}

IProcPlatform& ProcPlatform() {
  return TProc::Get();
}

std::shared_ptr<IProcPlatform> SetProcPlatform(std::shared_ptr<IProcPlatform> Platform) {
  return TProc::Install(std::move(Platform));
}

void ResetWindowConnection() {
  Windows().Reset();
}
