// The process routines over this machine's /proc where a remembered name could go stale: a
// child that becomes a zombie, one that runs another program under the same pid, and the
// listing one tick shares. Only children these tests start themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "kit/ChildProcess.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "system/MyModulesWindows.h"

namespace fs = std::filesystem;

namespace {

// The name the process table gives the pid; empty when it is not listed.
std::string NameOf(pid_t Pid) {
  TProcessItemList List;
  GetProcessList(List);
  for (const auto& P : List)
    if (P.ProcessID == static_cast<std::uint32_t>(Pid))
      return P.Name;
  return {};
}

char StateOf(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::stringstream S;
  S << In.rdbuf();
  const std::string Text = S.str();
  const auto Close = Text.rfind(')');
  return Close == std::string::npos || Close + 2 >= Text.size() ? 0 : Text[Close + 2];
}

struct ProcessSnapshot : ::testing::Test {
  void SetUp() override { SetProcPlatform(nullptr); }
  std::string Unique(const char* Stem) { return Stem + std::to_string(getpid()); }
  // A copy of sleep under the name.
  fs::path Sleeper(const std::string& Name, const char* Folder = "") {
    fs::create_directories(Dir.Path / Folder);
    const fs::path P = Dir.Path / Folder / Name;
    fs::copy_file("/bin/sleep", P);
    return P;
  }
  TTempDir Dir;
};

TEST_F(ProcessSnapshot, AZombieIsNoLongerListed) {
  const std::string Name = Unique("kvZombie");
  pid_t Pid = SpawnChild({Sleeper(Name).string(), "60"});
  ASSERT_TRUE(WaitUntil([&] { return ProcessExists(Name, static_cast<std::uint32_t>(Pid)); },
                        std::chrono::seconds(10)));
  // Ended but not reaped yet: a zombie under its pid.
  kill(Pid, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return StateOf(Pid) == 'Z'; }, std::chrono::seconds(10)));
  EXPECT_FALSE(ProcessExists(Name, 0));
  EXPECT_EQ(NameOf(Pid), "");
  ReapChild(Pid);
}

TEST_F(ProcessSnapshot, AProcessThatRunsAnotherProgramIsListedUnderItsName) {
  // A script that waits, then hands its process to a program of its own name: the pid, the
  // start time and the command name stay the same, only the executable changes.
  const std::string Name = Unique("kvWrapped");
  const fs::path Program = Sleeper(Name, "real");
  const fs::path Script = Dir.Path / Name;
  std::ofstream(Script) << "#!/bin/sh\nread Line <&3\nexec \"" << Program.string() << "\" 60\n";
  fs::permissions(Script, fs::perms::owner_all);
  int Go[2];
  ASSERT_EQ(pipe2(Go, O_CLOEXEC), 0);
  TChildOptions Options;
  Options.Keep = Go[0];
  pid_t Pid = SpawnChild({Script.string()}, Options);
  close(Go[0]);
  const std::string Shell = fs::canonical("/bin/sh").filename().string();
  ASSERT_TRUE(WaitUntil([&] { return NameOf(Pid) == Shell; }, std::chrono::seconds(10)))
      << NameOf(Pid);
  EXPECT_FALSE(ProcessExists(Name, static_cast<std::uint32_t>(Pid)));

  ASSERT_EQ(write(Go[1], "go\n", 3), 3);
  close(Go[1]);
  EXPECT_TRUE(WaitUntil([&] { return ProcessExists(Name, static_cast<std::uint32_t>(Pid)); },
                        std::chrono::seconds(10)))
      << NameOf(Pid);
  EndChild(Pid);
}

TEST_F(ProcessSnapshot, ATicksListingSeesWhatItsOwnActionsStartedAndEnded) {
  const std::string Name = Unique("kvTicked");
  const fs::path Program = Sleeper(Name);
  std::uint32_t Tick = 1000;
  EXPECT_FALSE(ProcessExistsAt(Tick, Name));
  // Started in the same tick: a check after the start sees it.
  ASSERT_EQ(RunProcess("\"" + Program.string() + "\" 60", false), 0);
  EXPECT_TRUE(ProcessExistsAt(Tick, Name));
  // Ended by the same tick's kill, from the listing the check read.
  EXPECT_EQ(KillProcessByNameAt(Tick, Name), 1);
  EXPECT_TRUE(WaitUntil([&] { return !ProcessExistsAt(++Tick, Name); }, std::chrono::seconds(10)));
  EXPECT_EQ(KillProcessByNameAt(Tick, Name), 0);
}

}  // namespace
