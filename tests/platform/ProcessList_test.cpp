#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "kit/TempEnv.h"
#include "platform/ProcessList.h"

namespace fs = std::filesystem;

namespace {

// Field 9 holds the task's flags; a kernel thread's have PF_KTHREAD, a workqueue worker's
// PF_WQ_WORKER as well, as the kernel shows them.
std::string Stat(std::uint32_t Pid, const std::string& Comm, char State, std::uint64_t Start,
                 bool KernelThread = false) {
  std::string S = std::to_string(Pid) + " (" + Comm + ") " + State;
  const int Flags = Comm.starts_with("kworker/") ? 0x4208060 : 0x208040;
  for (int Field = 4; Field <= 21; ++Field)
    S += " " + std::to_string(Field == 9 && KernelThread ? Flags : Field);
  return S + " " + std::to_string(Start) + " 99 100\n";
}

// A process directory of a made-up procfs, replacing the one of that pid.
void AddProcess(const fs::path& Root, std::uint32_t Pid, const std::string& Comm, char State,
                std::uint64_t Start, const char* ExeTarget, bool KernelThread = false) {
  fs::path Dir = Root / std::to_string(Pid);
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  std::ofstream(Dir / "stat") << Stat(Pid, Comm, State, Start, KernelThread);
  std::ofstream(Dir / "comm") << Comm << "\n";
  if (ExeTarget)
    fs::create_symlink(ExeTarget, Dir / "exe");
}

using TNames = std::vector<std::pair<std::uint32_t, std::string>>;

TNames Names(const TProcessSnapshot& List) {
  TNames Got;
  for (const auto& P : List)
    Got.push_back({P.Pid, P.Name});
  std::sort(Got.begin(), Got.end());
  return Got;
}

TEST(ParseProcStat, ReadsAfterTheLastParenthesis) {
  const struct {
    std::string Text;
    bool Ok;
    std::string Comm;
    char State;
    std::uint64_t Start;
  } Cases[] = {
      {Stat(7, "sleep", 'S', 1234), true, "sleep", 'S', 1234},
      {Stat(7, "a) (b", 'R', 5), true, "a) (b", 'R', 5},
      {Stat(7, "x) Z 1 2", 'S', 77), true, "x) Z 1 2", 'S', 77},
      {Stat(7, "", 'Z', 0), true, "", 'Z', 0},
      {"7 (short) S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 42", true, "short", 'S', 42},
      {"7 (cut) S 1 2 3", false, "", 0, 0},
      {"7 (x) S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 4x2", false, "", 0, 0},
      {"no parenthesis at all", false, "", 0, 0},
      {"7 (x) S", false, "", 0, 0},
  };
  for (const auto& C : Cases) {
    TProcStat S;
    EXPECT_EQ(ParseProcStat(C.Text, S), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(S.Comm, C.Comm) << C.Text;
      EXPECT_EQ(S.State, C.State) << C.Text;
      EXPECT_EQ(S.StartTime, C.Start) << C.Text;
    }
  }
}

TEST(ProcessTable, ListsNamesFromTheExecutableElseTheCommandName) {
  TTempDir Root;
  AddProcess(Root.Path, 1, "systemd", 'S', 1, "/usr/lib/systemd/systemd");
  AddProcess(Root.Path, 20, "kworker/0:1", 'I', 2, nullptr, true);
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
  EXPECT_EQ(Names(List), (TNames{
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

using TListed = std::vector<std::tuple<std::uint32_t, std::string, std::uint64_t>>;

TListed Listed(const TProcessSnapshot& List) {
  TListed Got;
  for (const auto& P : List)
    Got.push_back({P.Pid, P.Name, P.StartTime});
  std::sort(Got.begin(), Got.end());
  return Got;
}

// Names are remembered between listings: each step changes what runs under a pid, and the
// next listing must show what runs there now.
TEST(ProcessTable, ARememberedNameFollowsWhatRunsUnderItsPid) {
  TTempDir Root;
  const fs::path& R = Root.Path;
  const struct {
    const char* What;
    std::function<void()> Change;
    TListed Expected;
  } Steps[] = {
      {"first listing",
       [&] {
         AddProcess(R, 40, "editor", 'S', 100, "/usr/bin/editor");
         AddProcess(R, 41, "kworker/0:1-events", 'I', 5, nullptr, true);
         // Another user's: known by its command name only.
         AddProcess(R, 42, "daemon", 'S', 7, nullptr);
       },
       {{40, "editor", 100}, {41, "kworker/0:1-events", 5}, {42, "daemon", 7}}},
      {"pids taken by later processes",
       [&] {
         AddProcess(R, 40, "editor", 'S', 200, "/usr/lib/editor/editor-bin");
         AddProcess(R, 42, "daemon", 'S', 300, nullptr);
       },
       {{40, "editor-bin", 200}, {41, "kworker/0:1-events", 5}, {42, "daemon", 300}}},
      {"the same process runs another program",
       [&] { AddProcess(R, 40, "editor", 'S', 200, "/opt/viewer/bin/viewer"); },
       {{40, "viewer", 200}, {41, "kworker/0:1-events", 5}, {42, "daemon", 300}}},
      {"command names changed",
       [&] {
         AddProcess(R, 41, "kworker/0:1-mm_percpu_wq", 'I', 5, nullptr, true);
         AddProcess(R, 42, "daemon-worker", 'S', 300, nullptr);
       },
       {{40, "viewer", 200}, {41, "kworker/0:1-mm_percpu_wq", 5}, {42, "daemon-worker", 300}}},
      // As the kernel shows them: a zombie has no executable left.
      {"zombies",
       [&] {
         AddProcess(R, 40, "editor", 'Z', 200, nullptr);
         AddProcess(R, 42, "daemon", 'Z', 300, nullptr);
       },
       {{41, "kworker/0:1-mm_percpu_wq", 5}}},
      {"the zombies reaped",
       [&] {
         fs::remove_all(R / "40");
         fs::remove_all(R / "42");
       },
       {{41, "kworker/0:1-mm_percpu_wq", 5}}},
      {"new processes like the ones that ended",
       [&] {
         AddProcess(R, 40, "editor", 'S', 200, "/usr/bin/other");
         AddProcess(R, 42, "daemon", 'S', 300, nullptr);
       },
       {{40, "other", 200}, {41, "kworker/0:1-mm_percpu_wq", 5}, {42, "daemon", 300}}},
      // Only a workqueue worker's name changes; another kernel thread's is read once.
      {"a kernel thread that is no worker",
       [&] { AddProcess(R, 43, "ksoftirqd/0", 'S', 3, nullptr, true); },
       {{40, "other", 200},
        {41, "kworker/0:1-mm_percpu_wq", 5},
        {42, "daemon", 300},
        {43, "ksoftirqd/0", 3}}},
      {"its pid taken by a program",
       [&] { AddProcess(R, 43, "ksoftirqd/0", 'S', 500, "/usr/bin/lookalike"); },
       {{40, "other", 200},
        {41, "kworker/0:1-mm_percpu_wq", 5},
        {42, "daemon", 300},
        {43, "lookalike", 500}}},
  };
  TProcessTable Table(R.string());
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.What);
    Step.Change();
    TProcessSnapshot List;
    ASSERT_TRUE(Table.Snapshot(List));
    EXPECT_EQ(Listed(List), Step.Expected);
  }
}

// The checks of one moment share one listing; a start or a kill meanwhile, or the next moment,
// reads the table again.
TEST(ProcessTable, AMomentsListingIsSharedUntilOutdated) {
  TTempDir Root;
  AddProcess(Root.Path, 10, "first", 'S', 1, "/usr/bin/first");
  TProcessTable Table(Root.Path.string());
  auto At = [&](std::uint64_t Moment) {
    auto List = Table.SnapshotAt(Moment);
    return List ? Names(*List) : TNames{{0, "none"}};
  };
  const TNames One{{10, "first"}};
  const TNames Two{{10, "first"}, {11, "second"}};
  EXPECT_EQ(At(7), One);
  AddProcess(Root.Path, 11, "second", 'S', 2, "/usr/bin/second");
  EXPECT_EQ(At(7), One);
  EXPECT_EQ(At(8), Two);
  fs::remove_all(Root.Path / "11");
  EXPECT_EQ(At(8), Two);
  Table.Outdated();
  EXPECT_EQ(At(8), One);

  TProcessTable Missing((Root.Path / "missing").string());
  EXPECT_EQ(Missing.SnapshotAt(1), nullptr);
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
