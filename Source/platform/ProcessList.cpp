#include "platform/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>
// The C library's pidfd header lacks C++ linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/UniqueFd.h"

namespace {

constexpr long ProcSuperMagic = 0x9fa0;
// PF_KTHREAD among the flags of a stat line.
constexpr std::uint64_t KernelThreadFlag = 0x00200000;
// PF_WQ_WORKER: a workqueue worker, whose name the kernel composes with its work when read.
constexpr std::uint64_t WorkqueueWorkerFlag = 0x00000020;
// Room for a stat line of a real procfs many times over; a bigger file grows the buffer.
constexpr std::size_t ScratchSize = 4096;
constexpr std::size_t ListingSize = 32768;

// The whole of a small file below the directory Dir, into Buffer (grown only when it is full).
bool ReadSmallFile(int Dir, const char* Path, std::vector<char>& Buffer, std::string_view& Text) {
  TUniqueFd Fd(openat(Dir, Path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (Fd.Get() < 0)
    return false;
  if (Buffer.size() < ScratchSize)
    Buffer.resize(ScratchSize);
  std::size_t Used = 0;
  for (;;) {
    if (Used == Buffer.size())
      Buffer.resize(Buffer.size() * 2);
    const ssize_t N = read(Fd.Get(), Buffer.data() + Used, Buffer.size() - Used);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return false;
    if (N == 0)
      break;
    Used += static_cast<std::size_t>(N);
  }
  Text = std::string_view(Buffer.data(), Used);
  return true;
}

// A pid has at most ten digits, as a path below the root makes room for.
bool ParsePid(const char* Name, std::uint32_t& Pid) {
  if (!*Name || std::strlen(Name) > 10)
    return false;
  std::uint64_t V = 0;
  for (const char* P = Name; *P; ++P) {
    if (*P < '0' || *P > '9')
      return false;
    V = V * 10 + static_cast<unsigned>(*P - '0');
    if (V > UINT32_MAX)
      return false;
  }
  Pid = static_cast<std::uint32_t>(V);
  return true;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\n' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

// The next blank-separated field of Rest, taken off its front; empty at the end.
std::string_view NextField(std::string_view& Rest) {
  std::size_t Begin = 0;
  while (Begin < Rest.size() && IsBlank(Rest[Begin]))
    ++Begin;
  std::size_t End = Begin;
  while (End < Rest.size() && !IsBlank(Rest[End]))
    ++End;
  std::string_view Field = Rest.substr(Begin, End - Begin);
  Rest.remove_prefix(End);
  return Field;
}

bool ParseNumber(std::string_view Field, std::uint64_t& Value) {
  const char* End = Field.data() + Field.size();
  auto [Ptr, Err] = std::from_chars(Field.data(), End, Value);
  return Err == std::errc() && Ptr == End && !Field.empty();
}

// "PID/file" below the root.
struct TPidPath {
  TPidPath(const char* Pid, const char* File) {
    const std::size_t N = std::strlen(Pid);
    std::memcpy(Text, Pid, N);
    Text[N] = '/';
    std::strcpy(Text + N + 1, File);
  }
  char Text[32];
};

std::string_view BaseName(std::string_view Path) {
  auto Slash = Path.rfind('/');
  return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

// The base name of the process's executable, without the mark of a replaced file. Fails for a
// zombie, a kernel thread and a process this one may not inspect.
bool ReadExeName(int Root, const char* Pid, char (&Link)[PATH_MAX], std::string_view& Name) {
  const ssize_t N = readlinkat(Root, TPidPath(Pid, "exe").Text, Link, sizeof Link);
  if (N <= 0)
    return false;
  std::string_view Target(Link, static_cast<std::size_t>(N));
  constexpr std::string_view Deleted = " (deleted)";
  if (Target.size() > Deleted.size() && Target.ends_with(Deleted))
    Target.remove_suffix(Deleted.size());
  Name = BaseName(Target);
  return true;
}

bool IsZombie(const TProcStat& Stat) {
  return Stat.State == 'Z' || Stat.State == 'X';
}

bool ReadComm(int Root, const char* Pid, std::vector<char>& Buffer, std::string& Name) {
  std::string_view Comm;
  if (!ReadSmallFile(Root, TPidPath(Pid, "comm").Text, Buffer, Comm))
    return false;
  if (!Comm.empty() && Comm.back() == '\n')
    Comm.remove_suffix(1);
  Name = Comm;
  return true;
}

}  // namespace

bool ParseProcStat(std::string_view Text, TProcStat& Stat) {
  const auto Close = Text.rfind(')');
  if (Close == std::string_view::npos)
    return false;
  const auto Open = Text.find('(');
  Stat.Comm = Open < Close ? Text.substr(Open + 1, Close - Open - 1) : std::string_view();
  std::string_view Rest = Text.substr(Close + 1);
  // After the name: the state (field 3), fields 4 to 21 with the flags (9), then the start
  // time (field 22).
  const std::string_view State = NextField(Rest);
  if (State.size() != 1)
    return false;
  Stat.State = State[0];
  for (int I = 4; I <= 21; ++I) {
    const std::string_view Field = NextField(Rest);
    if (Field.empty())
      return false;
    if (I == 9 && !ParseNumber(Field, Stat.Flags))
      Stat.Flags = 0;
  }
  return ParseNumber(NextField(Rest), Stat.StartTime);
}

TProcessTable::TProcessTable(std::string Root) : ProcRoot(std::move(Root)) {}

bool TProcessTable::Readable() const {
  TUniqueFd Fd(open(ProcRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return Fd.Get() >= 0;
}

bool TProcessTable::Snapshot(TProcessSnapshot& List) {
  TUniqueFd Root(open(ProcRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Root.Get() < 0)
    return false;
  std::lock_guard<std::mutex> L(NamesLock);
  const std::uint64_t Listing = ++Listings;
  alignas(dirent64) char Entries[ListingSize];
  for (;;) {
    const ssize_t Got = getdents64(Root.Get(), Entries, sizeof Entries);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      break;
    for (ssize_t At = 0; At < Got;) {
      const auto* E = reinterpret_cast<const dirent64*>(Entries + At);
      At += E->d_reclen;
      std::uint32_t Pid = 0;
      if (!ParsePid(E->d_name, Pid) || Pid == 0)
        continue;
      ListOne(Root.Get(), E->d_name, Pid, Listing, List);
    }
  }
  std::erase_if(Names, [Listing](const auto& Entry) { return Entry.second.Seen != Listing; });
  return true;
}

bool TProcessTable::Unchanged(int Root, const char* Dir, const TKnownName& Known) {
  if (Known.FromExe) {
    // A zombie has no executable left; another program has another name.
    char Link[PATH_MAX];
    std::string_view ExeName;
    return ReadExeName(Root, Dir, Link, ExeName) && ExeName == Known.Name;
  }
  if (Known.KernelThread && !Known.WorkqueueWorker) {
    // Any other kernel thread keeps the name it was made with and runs no program: a process
    // that took its pid since the last listing shows by having an executable.
    char Link[1];
    return readlinkat(Root, TPidPath(Dir, "exe").Text, Link, sizeof Link) < 0 && errno == ENOENT;
  }
  if (Known.KernelThread) {
    // Never a zombie for long nor another program: only its name may change.
    std::string Comm;
    return ReadComm(Root, Dir, Scratch, Comm) && Comm == Known.Name;
  }
  std::string_view Text;
  TProcStat Stat;
  return ReadSmallFile(Root, TPidPath(Dir, "stat").Text, Scratch, Text) &&
         ParseProcStat(Text, Stat) && !IsZombie(Stat) && Stat.StartTime == Known.StartTime &&
         Stat.Comm == Known.Comm;
}

void TProcessTable::ListOne(int Root, const char* Dir, std::uint32_t Pid, std::uint64_t Listing,
                            TProcessSnapshot& List) {
  auto Found = Names.find(Pid);
  if (Found != Names.end() && Unchanged(Root, Dir, Found->second)) {
    Found->second.Seen = Listing;
    List.push_back({Pid, Found->second.Name, Found->second.StartTime});
    return;
  }
  char Link[PATH_MAX];
  std::string_view ExeName;
  const bool HasExe = ReadExeName(Root, Dir, Link, ExeName);
  std::string_view Text;
  TProcStat Stat;
  // A process that has ended meanwhile has no stat left: it is skipped.
  if (!ReadSmallFile(Root, TPidPath(Dir, "stat").Text, Scratch, Text) ||
      !ParseProcStat(Text, Stat) || IsZombie(Stat)) {
    if (Found != Names.end())
      Names.erase(Found);
    return;
  }
  TKnownName& Known = Found != Names.end() ? Found->second : Names[Pid];
  Known.StartTime = Stat.StartTime;
  Known.FromExe = HasExe;
  Known.KernelThread = (Stat.Flags & KernelThreadFlag) != 0;
  Known.WorkqueueWorker = (Stat.Flags & WorkqueueWorkerFlag) != 0;
  Known.Comm = Stat.Comm;
  if (HasExe) {
    Known.Name = ExeName;
  } else if (!ReadComm(Root, Dir, Scratch, Known.Name)) {
    Names.erase(Pid);
    return;
  }
  Known.Seen = Listing;
  List.push_back({Pid, Known.Name, Known.StartTime});
}

std::shared_ptr<const TProcessSnapshot> TProcessTable::SnapshotAt(std::uint64_t Moment) {
  {
    std::lock_guard<std::mutex> L(SharedLock);
    if (SharedList && SharedMoment == Moment)
      return SharedList;
  }
  auto List = std::make_shared<TProcessSnapshot>();
  if (!Snapshot(*List))
    return nullptr;
  std::lock_guard<std::mutex> L(SharedLock);
  SharedMoment = Moment;
  SharedList = List;
  return List;
}

void TProcessTable::Outdated() {
  std::lock_guard<std::mutex> L(SharedLock);
  SharedList.reset();
  SharedMoment.reset();
}

bool TProcessTable::Kill(std::uint32_t Pid) const {
  return KillChecked(Pid, nullptr);
}

bool TProcessTable::Kill(const TProcessInfo& Process) const {
  return KillChecked(Process.Pid, &Process.StartTime);
}

bool TProcessTable::KillChecked(std::uint32_t Pid, const std::uint64_t* StartTime) const {
  if (Pid == 0 || Pid > static_cast<std::uint32_t>(INT_MAX))
    return false;
  // A tree made by a test names no real processes: its pids must never be signalled.
  struct statfs Fs;
  if (statfs(ProcRoot.c_str(), &Fs) != 0 || Fs.f_type != ProcSuperMagic)
    return false;
  TUniqueFd Process(pidfd_open(static_cast<pid_t>(Pid), 0));
  if (Process.Get() < 0)
    return false;
  if (StartTime) {
    // The pidfd now pins the process; it must still be the one that was listed.
    TUniqueFd Root(open(ProcRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string Name = std::to_string(Pid);
    std::vector<char> Buffer;
    std::string_view Text;
    TProcStat Stat;
    if (Root.Get() < 0 ||
        !ReadSmallFile(Root.Get(), TPidPath(Name.c_str(), "stat").Text, Buffer, Text) ||
        !ParseProcStat(Text, Stat) || Stat.StartTime != *StartTime)
      return false;
  }
  return pidfd_send_signal(Process.Get(), SIGKILL, nullptr, 0) == 0;
}
