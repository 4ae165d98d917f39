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
#include <climits>
#include <fstream>
#include <sstream>

namespace {

constexpr long ProcSuperMagic = 0x9fa0;

bool ReadFile(const std::string& Path, std::string& Text) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return false;
  std::ostringstream S;
  S << In.rdbuf();
  Text = S.str();
  return !In.bad();
}

bool ParsePid(const char* Name, std::uint32_t& Pid) {
  if (!*Name)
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

std::string BaseName(const std::string& Path) {
  auto Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

bool ParseProcStat(const std::string& Text, char& State, std::uint64_t& StartTime) {
  auto Close = Text.rfind(')');
  if (Close == std::string::npos)
    return false;
  std::istringstream In(Text.substr(Close + 1));
  // After the name: state (field 3), then fields 4 to 21, then the start time (field 22).
  std::string Field;
  if (!(In >> Field) || Field.size() != 1)
    return false;
  State = Field[0];
  for (int I = 4; I <= 21; ++I)
    if (!(In >> Field))
      return false;
  if (!(In >> Field))
    return false;
  try {
    std::size_t Used = 0;
    StartTime = std::stoull(Field, &Used);
    return Used == Field.size();
  } catch (...) {
    return false;
  }
}

TProcessTable::TProcessTable(std::string Root) : ProcRoot(std::move(Root)) {}

bool TProcessTable::Readable() const {
  DIR* D = opendir(ProcRoot.c_str());
  if (!D)
    return false;
  closedir(D);
  return true;
}

bool TProcessTable::Snapshot(std::vector<TProcessInfo>& List) const {
  DIR* D = opendir(ProcRoot.c_str());
  if (!D)
    return false;
  while (dirent* E = readdir(D)) {
    TProcessInfo P;
    if (!ParsePid(E->d_name, P.Pid) || P.Pid == 0)
      continue;
    const std::string Dir = ProcRoot + "/" + E->d_name;
    std::string Stat;
    char State = 0;
    // A process that has ended meanwhile has no stat left: it is skipped.
    if (!ReadFile(Dir + "/stat", Stat) || !ParseProcStat(Stat, State, P.StartTime))
      continue;
    if (State == 'Z' || State == 'X')
      continue;
    char Buf[PATH_MAX];
    ssize_t N = readlink((Dir + "/exe").c_str(), Buf, sizeof Buf);
    if (N > 0) {
      std::string Target(Buf, static_cast<std::size_t>(N));
      const std::string Deleted = " (deleted)";
      if (Target.size() > Deleted.size() &&
          Target.compare(Target.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
        Target.resize(Target.size() - Deleted.size());
      P.Name = BaseName(Target);
    } else {
      std::string Comm;
      if (!ReadFile(Dir + "/comm", Comm))
        continue;
      if (!Comm.empty() && Comm.back() == '\n')
        Comm.pop_back();
      P.Name = Comm;
    }
    List.push_back(std::move(P));
  }
  closedir(D);
  return true;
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
  int Fd = pidfd_open(static_cast<pid_t>(Pid), 0);
  if (Fd < 0)
    return false;
  bool Ok = true;
  if (StartTime) {
    // The pidfd now pins the process; it must still be the one that was listed.
    std::string Stat;
    char State = 0;
    std::uint64_t Now = 0;
    Ok = ReadFile(ProcRoot + "/" + std::to_string(Pid) + "/stat", Stat) &&
         ParseProcStat(Stat, State, Now) && Now == *StartTime;
  }
  if (Ok)
    Ok = pidfd_send_signal(Fd, SIGKILL, nullptr, 0) == 0;
  close(Fd);
  return Ok;
}
