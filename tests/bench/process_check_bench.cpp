#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/ProcRoot.h"
#include "kit/TempEnv.h"
#include "system/MyModulesWindows.h"

namespace fs = std::filesystem;

namespace {

// A made-up process table the way a desktop's looks: mostly programs with a readable
// executable, every tenth one a kernel thread known only by its command name.
class TFakeProcTree {
 public:
  explicit TFakeProcTree(int Count) {
    for (int I = 0; I < Count; ++I)
      Add();
  }
  const fs::path& Root() const { return Dir.Path; }

  // The oldest process ends and a new one starts in its place.
  void TurnOver() {
    fs::remove_all(Dir.Path / std::to_string(Live.front()));
    Live.pop_front();
    Add();
  }

 private:
  void Add() {
    const std::uint32_t Pid = NextPid++;
    const std::string Name = "program-" + std::to_string(Pid % 97);
    const fs::path P = Dir.Path / std::to_string(Pid);
    fs::create_directory(P);
    std::string Stat = std::to_string(Pid) + " (" + Name + ") S";
    for (int Field = 4; Field <= 21; ++Field)
      Stat += " " + std::to_string(Field * 7);
    Stat += " " + std::to_string(Pid * 13) + " 123456789 2048 18446744073709551615 " +
            std::to_string(0x55550000 + Pid) + " " + std::to_string(0x55560000 + Pid) + " " +
            std::to_string(0x7ffd0000 + Pid) + " 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    std::ofstream(P / "stat") << Stat;
    std::ofstream(P / "comm") << Name << "\n";
    if (Pid % 10 != 0)
      fs::create_symlink("/usr/lib/some-package/bin/" + Name, P / "exe");
    Live.push_back(Pid);
  }

  TTempDir Dir;
  std::deque<std::uint32_t> Live;
  std::uint32_t NextPid = 1000;
};

// One Process check over 600 processes, five of which are new since the check before.
void BM_ProcessCheck(benchmark::State& State) {
  TFakeProcTree Tree(600);
  UseProcRoot(Tree.Root().string());
  for (auto _ : State) {
    State.PauseTiming();
    for (int I = 0; I < 5; ++I)
      Tree.TurnOver();
    State.ResumeTiming();
    benchmark::DoNotOptimize(ProcessExists("not-running-anywhere", 0));
  }
  SetProcPlatform(nullptr);
}
BENCHMARK(BM_ProcessCheck)->Unit(benchmark::kMicrosecond);

// The same check over this machine's own process table, as it is.
void BM_ProcessCheckLiveTable(benchmark::State& State) {
  SetProcPlatform(nullptr);
  for (auto _ : State)
    benchmark::DoNotOptimize(ProcessExists("not-running-anywhere", 0));
  TProcessItemList List;
  GetProcessList(List);
  State.counters["processes"] = static_cast<double>(List.size());
}
BENCHMARK(BM_ProcessCheckLiveTable)->Unit(benchmark::kMicrosecond);

}  // namespace
