#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One running process as /proc shows it.
struct TProcessInfo {
  std::uint32_t Pid = 0;
  // The base name of its executable, or its command name when the executable cannot be read
  // (another user's process, a kernel thread).
  std::string Name;
  // When it started, in clock ticks since boot: tells a process from a later one with its pid.
  std::uint64_t StartTime = 0;
};

// The process table under a procfs root ("/proc" unless a test points it at a tree of its own).
// Safe on any thread.
class TProcessTable {
 public:
  explicit TProcessTable(std::string Root = "/proc");

  const std::string& Root() const { return ProcRoot; }
  // True when the root can be listed.
  bool Readable() const;
  // Appends the processes in the order the root lists them; zombies are left out, and so are
  // processes that end while the table is read. False when the root cannot be listed.
  bool Snapshot(std::vector<TProcessInfo>& List) const;

  // Ends the process with SIGKILL through a pidfd. Refuses pid 0 and pids above INT_MAX (as a
  // pid_t they would name a process group or every process), and a root that is not a live
  // procfs. When StartTime is given, the process must still be the one that started then.
  bool Kill(std::uint32_t Pid) const;
  bool Kill(const TProcessInfo& Process) const;

 private:
  bool KillChecked(std::uint32_t Pid, const std::uint64_t* StartTime) const;

  std::string ProcRoot;
};

// Reads the state letter and the start time from the text of a /proc/PID/stat file; the command
// name in parentheses may itself hold ")" and blanks, so the fields are read after the last ")".
bool ParseProcStat(const std::string& Text, char& State, std::uint64_t& StartTime);
