#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

using TArgs = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheQuotingRules) {
  const std::pair<const char*, TArgs> Cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      // Backslashes count only before a quote.
      {"prog a\\b c\\\\d", {"prog", "a\\b", "c\\\\d"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"C:\\dir\\\\\" next", {"prog", "C:\\dir\\", "next"}},
      // A doubled quote inside quotes is one quote.
      {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
      {"prog \"unclosed arg", {"prog", "unclosed arg"}},
      // The program: plain backslashes, ends at its closing quote.
      {"\"/opt/my tools/run\" -x", {"/opt/my tools/run", "-x"}},
      {"\"/opt/a\\\"  b", {"/opt/a\\", "b"}},
      {"\"/tmp/it\"\"s\" 1", {"/tmp/it\"s", "1"}},
      {"\"/tmp/x\"y", {"/tmp/x", "y"}},
      {"C:\\dir\\x.exe /s", {"C:\\dir\\x.exe", "/s"}},
      {"a\"b c\"", {"a\"b", "c"}},
      {"\"\" prog", {"", "prog"}},
      {"\"unclosed program", {"unclosed program"}},
  };
  for (const auto& [Line, Expected] : Cases)
    EXPECT_EQ(SplitCommandLine(Line), Expected) << "line: " << Line;
}

// A temporary folder removed with everything in it.
// Sets an environment variable for one test and puts the old value back.
struct TEnv {
  std::string Name;
  std::optional<std::string> Old;
  TEnv(std::string N, const std::string& Value) : Name(std::move(N)) {
    if (const char* O = std::getenv(Name.c_str()))
      Old = O;
    setenv(Name.c_str(), Value.c_str(), 1);
  }
  ~TEnv() {
    if (Old)
      setenv(Name.c_str(), Old->c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
};

void MakeExecutable(const fs::path& P) {
  std::ofstream(P) << "#!/bin/sh\nexit 0\n";
  fs::permissions(P, fs::perms::owner_all);
}

TEST(FindProgram, SearchesAbsolutePathEntriesOnly) {
  TTempDir Dir;
  fs::create_directories(Dir.Path / "bin");
  fs::create_directories(Dir.Path / "cwd");
  MakeExecutable(Dir.Path / "bin" / "kvtool");
  MakeExecutable(Dir.Path / "cwd" / "kvplanted");
  std::ofstream(Dir.Path / "bin" / "kvplain") << "not executable";
  fs::create_directories(Dir.Path / "bin" / "kvdir");

  auto OldCwd = fs::current_path();
  fs::current_path(Dir.Path / "cwd");
  TEnv Path("PATH", ":.:cwd:" + (Dir.Path / "bin").string() + "/");
  EXPECT_EQ(FindProgram("kvtool"), (Dir.Path / "bin" / "kvtool").string());
  // Empty and relative entries would mean the current folder: never searched.
  EXPECT_EQ(FindProgram("kvplanted"), "");
  EXPECT_EQ(FindProgram("kvplain"), "");
  EXPECT_EQ(FindProgram("kvdir"), "");
  EXPECT_EQ(FindProgram(""), "");
  // A name with a folder is taken as it is.
  EXPECT_EQ(FindProgram("./kvplanted"), "./kvplanted");
  fs::current_path(OldCwd);
}

// What argv_dump recorded about itself.
struct TDump {
  TArgs Args;
  std::vector<int> Fds;
  std::string Stdin;
  bool OwnGroup = false;
};

TDump ReadDump(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  TDump D;
  std::string Record;
  while (std::getline(S, Record, '\0')) {
    if (Record.rfind("A:", 0) == 0)
      D.Args.push_back(Record.substr(2));
    if (Record.rfind("F:", 0) == 0)
      D.Fds.push_back(std::stoi(Record.substr(2)));
    if (Record.rfind("S:", 0) == 0)
      D.Stdin = Record.substr(2);
    if (Record == "G:1")
      D.OwnGroup = true;
  }
  return D;
}

class RunProgramTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  fs::path DumpFile = Dir.Path / "dump";
  TEnv Dump{"KV_ARGV_DUMP", DumpFile.string()};
};

TEST_F(RunProgramTest, ChildGetsItsArgumentsAndOnlyTheStandardDescriptors) {
  // A descriptor the program left inheritable must still not reach the child.
  int Leaky = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(Leaky, 3);
  // A copy of the program under a path with a blank and a quote, as a user's folder may be.
  fs::path Odd = Dir.Path / "my \"tools\"";
  fs::create_directories(Odd);
  fs::copy_file(KORVANE_ARGV_DUMP, Odd / "dump it");
  fs::permissions(Odd / "dump it", fs::perms::owner_all);
  std::string Quoted = (Odd / "dump it").string();
  std::string Escaped;
  for (char C : Quoted)
    Escaped += C == '"' ? std::string("\"\"") : std::string(1, C);

  const std::pair<std::string, TArgs> Cases[] = {
      {"\"" + Escaped + "\" \"a b\" c\\\"d \"e f\\\\\"", {Quoted, "a b", "c\"d", "e f\\"}},
      {"\"" + Escaped + "\"", {Quoted}},
      {"\"" + Escaped + "\" $HOME;rm `x` *", {Quoted, "$HOME;rm", "`x`", "*"}},
  };
  for (const auto& [Line, Expected] : Cases) {
    fs::remove(DumpFile);
    ASSERT_EQ(RunProgram(SplitCommandLine(Line), true), 0) << Line;
    TDump D = ReadDump(DumpFile);
    EXPECT_EQ(D.Args, Expected) << Line;
    EXPECT_EQ(D.Fds, (std::vector<int>{0, 1, 2})) << Line;
    EXPECT_EQ(D.Stdin, "/dev/null");
    EXPECT_TRUE(D.OwnGroup);
  }
  close(Leaky);
}

TEST_F(RunProgramTest, WaitGivesTheExitCode) {
  for (int Code : {0, 3, 255}) {
    TEnv Exit("KV_ARGV_EXIT", std::to_string(Code));
    EXPECT_EQ(RunProgram({KORVANE_ARGV_DUMP}, true), Code);
  }
  // Ended by a signal: 128 + its number.
  EXPECT_EQ(RunProgram({"sh", "-c", "kill -TERM $$"}, true), 128 + SIGTERM);
}

TEST_F(RunProgramTest, ProgramsThatCannotStartGiveMinusOne) {
  TEnv Path("PATH", "/usr/bin:/bin");
  const TArgs Cases[] = {
      {},
      {""},
      {"", KORVANE_ARGV_DUMP},
      {"kv-no-such-program-anywhere"},
      {(Dir.Path / "missing").string()},
      {Dir.Path.string()},
  };
  for (const auto& Args : Cases) {
    EXPECT_EQ(RunProgram(Args, true), -1);
    EXPECT_EQ(RunProgram(Args, false), -1);
  }
  EXPECT_FALSE(fs::exists(DumpFile));
}

TEST_F(RunProgramTest, WithoutWaitReturnsAtOnceAndReapsTheChild) {
  // The child outlives the call: it waits for a file that the test creates afterwards.
  fs::path Go = Dir.Path / "go";
  std::string Script = "while [ ! -e '" + Go.string() + "' ]; do sleep 0.01; done; echo $$ > '" +
                       (Dir.Path / "pid").string() + "'";
  ASSERT_EQ(RunProgram({"sh", "-c", Script}, false), 0);
  EXPECT_GE(PendingChildren(), 1u);
  std::ofstream(Go) << "";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dir.Path / "pid"); }, std::chrono::seconds(10)));
  int Pid = 0;
  std::ifstream(Dir.Path / "pid") >> Pid;
  ASSERT_GT(Pid, 0);
  // Reaped: no zombie stays behind under /proc.
  EXPECT_TRUE(WaitUntil([&] { return PendingChildren() == 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists("/proc/" + std::to_string(Pid)); },
                        std::chrono::seconds(10)));
}

TEST_F(RunProgramTest, ManyChildrenWithoutWaitAreAllReaped) {
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([] {
      for (int I = 0; I < 10; ++I)
        RunProgram({"true"}, false);
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_TRUE(WaitUntil([] { return PendingChildren() == 0; }, std::chrono::seconds(10)));
}

// Makes every eventfd call of this process fail as when it is out of descriptors.
bool RefuseEventFds() {
  sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_eventfd2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
}

TEST(RunProgramDeathTest, ExitDoesNotHangWhenTheReaperGotNoWakeUpDescriptor) {
  // A process of its own, so its reaper starts fresh there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(10);  // a hang ends the child with SIGALRM instead of the test run
        if (!RefuseEventFds())
          std::_Exit(2);
        if (RunProgram({"true"}, false) != 0)
          std::_Exit(3);
        // Nothing left to reap: the reaper waits for its next child or its end.
        while (PendingChildren() != 0)
          usleep(1000);
        std::exit(0);  // runs the reaper's destructor
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
