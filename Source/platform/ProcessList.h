#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

using TProcessSnapshot = std::vector<TProcessInfo>;

// What a /proc/PID/stat text tells about the process.
struct TProcStat {
  // The command name, as the kernel shows it between the parentheses.
  std::string_view Comm;
  char State = 0;
  // The kernel's flags of the task.
  std::uint64_t Flags = 0;
  std::uint64_t StartTime = 0;
};

// Reads a /proc/PID/stat text; the command name in parentheses may itself hold ")" and blanks,
// so the fields are read after the last ")". False without a state and a start time.
bool ParseProcStat(std::string_view Text, TProcStat& Stat);

// The process table under a procfs root ("/proc" unless a test points it at a tree of its own).
// Safe on any thread.
class TProcessTable {
 public:
  explicit TProcessTable(std::string Root = "/proc");

  const std::string& Root() const { return ProcRoot; }
  // True when the root can be listed.
  bool Readable() const;
  // Appends the processes in the order the root lists them; zombies are left out, and so are
  // processes that end while the table is read. False when the root cannot be listed. Names
  // are remembered, so a process with a readable executable costs one link read per listing,
  // and one known by its command name one small file.
  bool Snapshot(TProcessSnapshot& List);
  // The table as of Moment: a call with the Moment of the call before gets that list again
  // without reading the root. Null when the root cannot be listed.
  std::shared_ptr<const TProcessSnapshot> SnapshotAt(std::uint64_t Moment);
  // Drops the list of the moment: a process was started or ended meanwhile.
  void Outdated();

  // Ends the process with SIGKILL through a pidfd. Refuses pid 0 and pids above INT_MAX (as a
  // pid_t they would name a process group or every process), and a root that is not a live
  // procfs. When StartTime is given, the process must still be the one that started then.
  bool Kill(std::uint32_t Pid) const;
  bool Kill(const TProcessInfo& Process) const;

 private:
  bool KillChecked(std::uint32_t Pid, const std::uint64_t* StartTime) const;

  // A name and what it was read from.
  struct TKnownName {
    std::uint64_t StartTime = 0;
    // From the executable, else from the command name.
    bool FromExe = false;
    bool KernelThread = false;
    bool WorkqueueWorker = false;
    std::string Comm;
    std::string Name;
    // The listing that last saw it; the others are forgotten.
    std::uint64_t Seen = 0;
  };

  // Appends the process of the pid directory Dir to List, named afresh when it is new or changed.
  void ListOne(int Root, const char* Dir, std::uint32_t Pid, std::uint64_t Listing,
               TProcessSnapshot& List);
  // The process behind a remembered name is still the one named so, running the same program.
  bool Unchanged(int Root, const char* Dir, const TKnownName& Known);

  std::string ProcRoot;
  std::mutex NamesLock;
  std::unordered_map<std::uint32_t, TKnownName> Names;
  std::uint64_t Listings = 0;
  std::vector<char> Scratch;

  std::mutex SharedLock;
  std::optional<std::uint64_t> SharedMoment;
  std::shared_ptr<const TProcessSnapshot> SharedList;
};
