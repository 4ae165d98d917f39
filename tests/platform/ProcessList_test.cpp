#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/TempEnv.h"
#include "platform/ProcessList.h"

namespace fs = std::filesystem;

namespace {

std::string Stat(std::uint32_t Pid, const std::string& Comm, char State, std::uint64_t Start) {
  std::string S = std::to_string(Pid) + " (" + Comm + ") " + State;
  for (int Field = 4; Field <= 21; ++Field)
    S += " " + std::to_string(Field);
  return S + " " + std::to_string(Start) + " 99 100\n";
}

// A process directory of a made-up procfs.
void AddProcess(const fs::path& Root, std::uint32_t Pid, const std::string& Comm, char State,
                std::uint64_t Start, const char* ExeTarget) {
  fs::path Dir = Root / std::to_string(Pid);
  fs::create_directories(Dir);
  std::ofstream(Dir / "stat") << Stat(Pid, Comm, State, Start);
  std::ofstream(Dir / "comm") << Comm << "\n";
  if (ExeTarget)
    fs::create_symlink(ExeTarget, Dir / "exe");
}

TEST(ParseProcStat, ReadsAfterTheLastParenthesis) {
  const struct {
    std::string Text;
    bool Ok;
    char State;
    std::uint64_t Start;
  } Cases[] = {
      {Stat(7, "sleep", 'S', 1234), true, 'S', 1234},
      {Stat(7, "a) (b", 'R', 5), true, 'R', 5},
      {Stat(7, "x) Z 1 2", 'S', 77), true, 'S', 77},
      {Stat(7, "", 'Z', 0), true, 'Z', 0},
      {"7 (cut) S 1 2 3", false, 0, 0},
      {"no parenthesis at all", false, 0, 0},
      {"7 (x) S" + std::string(" 1", 0), false, 0, 0},
  };
  for (const auto& C : Cases) {
    char State = 0;
    std::uint64_t Start = 0;
    EXPECT_EQ(ParseProcStat(C.Text, State, Start), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(State, C.State) << C.Text;
      EXPECT_EQ(Start, C.Start) << C.Text;
    }
  }
}

TEST(ProcessTable, ListsNamesFromTheExecutableElseTheCommandName) {
  TTempDir Root;
  AddProcess(Root.Path, 1, "systemd", 'S', 1, "/usr/lib/systemd/systemd");
  AddProcess(Root.Path, 20, "kworker/0:1", 'I', 2, nullptr);
  AddProcess(Root.Path, 31, "editor", 'S', 3, "/opt/My Apps/editor (deleted)");
  AddProcess(Root.Path, 42, "a) (b", 'R', 4, nullptr);
  AddProcess(Root.Path, 50, "gone", 'Z', 5, "/usr/bin/gone");
  AddProcess(Root.Path, 51, "dead", 'X', 6, "/usr/bin/dead");
  AddProcess(Root.Path, 60, "noexe", 'S', 7, "/usr/bin/name with blanks");
  // Entries that are not processes.
  fs::create_directories(Root.Path / "self");
  fs::create_directories(Root.Path / "0");
  fs::create_directories(Root.Path / "12x");
  std::ofstream(Root.Path / "stat") << "cpu 1 2 3 4\n";
  // A process that ended while the table was read: no stat left.
  fs::create_directories(Root.Path / "77");

  TProcessTable Table(Root.Path.string());
  EXPECT_TRUE(Table.Readable());
  std::vector<TProcessInfo> List;
  ASSERT_TRUE(Table.Snapshot(List));
  std::vector<std::pair<std::uint32_t, std::string>> Got;
  for (const auto& P : List)
    Got.push_back({P.Pid, P.Name});
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, (std::vector<std::pair<std::uint32_t, std::string>>{
                     {1, "systemd"},
                     {20, "kworker/0:1"},
                     {31, "editor"},
                     {42, "a) (b"},
                     {60, "name with blanks"},
                 }));
  for (const auto& P : List) {
    if (P.Pid == 31) {
      EXPECT_EQ(P.StartTime, 3u);
    }
  }

  // Appends: a second snapshot into the same list doubles it.
  ASSERT_TRUE(Table.Snapshot(List));
  EXPECT_EQ(List.size(), 10u);
}

TEST(ProcessTable, MissingRootCannotBeListed) {
  TProcessTable Table("/nonexistent/kv-proc");
  std::vector<TProcessInfo> List;
  EXPECT_FALSE(Table.Readable());
  EXPECT_FALSE(Table.Snapshot(List));
  EXPECT_TRUE(List.empty());
}

TEST(ProcessTable, NeverSignalsThroughAMadeUpTreeOrAnImpossiblePid) {
  TTempDir Root;
  // This tree claims the test itself runs under pid 1's slot and its own pid.
  AddProcess(Root.Path, static_cast<std::uint32_t>(getpid()), "me", 'S', 1, "/bin/me");
  TProcessTable Fake(Root.Path.string());
  std::vector<TProcessInfo> List;
  ASSERT_TRUE(Fake.Snapshot(List));
  ASSERT_EQ(List.size(), 1u);
  EXPECT_FALSE(Fake.Kill(List[0]));
  EXPECT_FALSE(Fake.Kill(static_cast<std::uint32_t>(getpid())));

  TProcessTable Real;
  // 0 and values that turn negative as a pid_t name groups or every process: refused.
  for (std::uint32_t Pid : {0u, static_cast<std::uint32_t>(INT_MAX) + 1u, 0xFFFFFFFFu})
    EXPECT_FALSE(Real.Kill(Pid)) << Pid;
  // Above the kernel's highest possible pid: no such process.
  EXPECT_FALSE(Real.Kill(4194305u));
}

}  // namespace
