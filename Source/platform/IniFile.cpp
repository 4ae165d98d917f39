/*
 * Parses INI text into an ordered list of sections, looks values up, edits them and turns the list
 * back into text. Loading reads a whole file before parsing it; saving builds the whole text and
 * hands it to the atomic writer. Each section also enters a map from its lower-case name to its
 * position in the list, so the two must change together. The free functions do the file work: one
 * replaces a file through a locked temporary, one removes temporaries left behind, telling live
 * ones by that same lock, and one creates folders.
 */
#include "platform/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/UniqueFd.h"

namespace {

bool HoldsLineBreak(std::string_view S) {
  return S.find_first_of("\r\n") != std::string_view::npos;
}

void CheckName(std::string_view What, std::string_view Name) {
  if (HoldsLineBreak(Name))
    throw Exception("The INI " + std::string(What) + " name holds a line break");
}

void CheckKeyValue(std::string_view Key, std::string_view Value) {
  CheckName("key", Key);
  // Reading splits a line at its first "=", so key "a=b" with value "c" would come back as key "a"
  // with value "b=c". A value may hold "=" freely.
  if (Key.find('=') != std::string_view::npos)
    throw Exception("The INI key name holds \"=\": " + std::string(Key));
  if (HoldsLineBreak(Value))
    throw Exception("The INI value of " + std::string(Key) + " holds a line break");
}

std::string SystemError(int Error) {
  return SystemErrorText(Error);
}

// Only A to Z change; bytes from 128 up stay as they are, so the result does not depend on the
// locale.
std::string FoldCase(std::string_view S) {
  std::string Folded(S);
  for (char& C : Folded)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C - 'A' + 'a');
  return Folded;
}

// The folder part of Path with its final "/", empty when it has none.
std::string FolderPart(const std::string& Path) {
  // "conf/a.ini" gives "conf/" and "/a.ini" gives "/", so a file name can be appended directly.
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// The file a write to Path must replace: Path itself, or the end of its chain of symbolic
// links (which need not exist). 0, or the error that stopped the walk.
int FollowLinks(const std::string& Path, std::string& Target) {
  Target = Path;
  // The kernel's own limit for a chain of links.
  for (int Hop = 0; Hop <= 40; ++Hop) {
    struct stat St {};
    // A name that does not exist ends the walk with success: Target is then the file to create.
    if (lstat(Target.c_str(), &St) != 0)
      return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(St.st_mode))
      return 0;
    char Buffer[PATH_MAX];
    const ssize_t N = readlink(Target.c_str(), Buffer, sizeof Buffer);
    if (N < 0)
      return errno;
    // readlink cuts a long target short without an error, so a completely filled buffer may hold
    // only part of it.
    if (static_cast<std::size_t>(N) == sizeof Buffer)
      return ENAMETOOLONG;
    const std::string Link(Buffer, static_cast<std::size_t>(N));
    // A relative link counts from the folder of the link itself: "/etc/app/a.ini" pointing to
    // "../b.ini" becomes "/etc/app/../b.ini".
    Target = !Link.empty() && Link.front() == '/' ? Link : FolderPart(Target) + Link;
  }
  return ELOOP;
}

// "." + a name + "." + the six characters mkostemp puts in place of "XXXXXX".
bool IsTemporaryName(std::string_view Name, const std::function<bool(std::string_view)>& IsOurs) {
  constexpr std::size_t Tail = 7;
  // The length test comes first because the index after it would wrap on a shorter name. In
  // ".a.ini.Ab12Cd", 13 characters long, the second dot is at 13 - 7 = 6, and IsOurs is asked
  // about the 5 characters "a.ini".
  if (Name.size() < 1 + Tail || Name.front() != '.' || Name[Name.size() - Tail] != '.')
    return false;
  for (const char C : Name.substr(Name.size() - Tail + 1))
    if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')))
      return false;
  return IsOurs(Name.substr(1, Name.size() - 1 - Tail));
}

bool IsEarlier(const timespec& A, const timespec& B) {
  return A.tv_sec != B.tv_sec ? A.tv_sec < B.tv_sec : A.tv_nsec < B.tv_nsec;
}

}  // namespace

EFileTooLarge::EFileTooLarge(const std::string& Path, std::size_t MaxBytes)
    : Exception("Cannot open file \"" + Path + "\". It holds more than " +
                std::to_string(MaxBytes) + " bytes") {}

std::optional<std::string> TIniFile::TSection::Find(std::string_view Key) const {
  for (const TLine& Line : Lines)
    if (Line.IsKey && SameText(Line.Key, Key))
      return Line.Value;
  return std::nullopt;
}

std::string TIniFile::TSection::ReadString(std::string_view Key, std::string_view Default) const {
  auto Value = Find(Key);
  return Value ? *Value : std::string(Default);
}

void TIniFile::TSection::WriteString(std::string_view Key, std::string_view Value) {
  CheckKeyValue(Key, Value);
  for (TLine& Line : Lines) {
    if (Line.IsKey && SameText(Line.Key, Key)) {
      // The line keeps its place among the others. Later lines with the same key stay as they are,
      // hidden behind this one.
      Line.Key = Key;
      Line.Value = Value;
      return;
    }
  }
  Lines.push_back(TLine{true, std::string(Key), std::string(Value)});
}

void TIniFile::Clear() {
  // The map holds positions in Sections, so neither may outlive the other.
  Sections.clear();
  FirstSection.clear();
}

TIniFile::TSection& TIniFile::AddSection(std::string Name) {
  // emplace leaves an existing entry alone, which is what makes the first section of a name win.
  // The position is taken before the push, while the size is still the new section's index, and
  // the name is folded before it is moved away. Positions stay right when the vector reallocates;
  // references returned from here do not.
  FirstSection.emplace(FoldCase(Name), Sections.size());
  Sections.push_back(TSection{std::move(Name), {}});
  return Sections.back();
}

void TIniFile::SetText(std::string_view Text) {
  Clear();
  if (Text.substr(0, 3) == "\xEF\xBB\xBF")
    Text.remove_prefix(3);
  // Points into Sections, which may move when a section is added; it is set anew at each such
  // addition, so it never dangles.
  TSection* Current = nullptr;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Pos);
    std::string_view Raw = Text.substr(Pos, End == std::string_view::npos ? End : End - Pos);
    // CR LF counts as one line end: in "a\r\nb" End is 1 and the next line starts at 3. The last
    // line may lack an end.
    if (End == std::string_view::npos)
      Pos = Text.size();
    else if (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n')
      Pos = End + 2;
    else
      Pos = End + 1;

    std::string_view Line = TrimBlanks(Raw);
    if (Line.empty() || Line.front() == ';')
      continue;
    if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
      Current = &AddSection(std::string(TrimBlanks(Line.substr(1, Line.size() - 2))));
      continue;
    }
    if (!Current)
      continue;
    std::size_t Eq = Line.find('=');
    // "a = b = c" becomes key "a" with value "b = c"; a line "a=" is a key with an empty value,
    // not a kept line.
    if (Eq == std::string_view::npos)
      Current->Lines.push_back(TLine{false, std::string(Line), {}});
    else
      Current->Lines.push_back(TLine{true, std::string(TrimBlanks(Line.substr(0, Eq))),
                                     std::string(TrimBlanks(Line.substr(Eq + 1)))});
  }
}

std::string TIniFile::GetText() const {
  std::string Text;
  for (const TSection& Section : Sections) {
    Text += '[';
    Text += Section.Name;
    Text += "]\r\n";
    for (const TLine& Line : Section.Lines) {
      Text += Line.Key;
      // The "=" is written even when the value is empty, otherwise the line would be read back as
      // one that is no key.
      if (Line.IsKey) {
        Text += '=';
        Text += Line.Value;
      }
      Text += "\r\n";
    }
    Text += "\r\n";
  }
  return Text;
}

void TIniFile::LoadFromFile(const std::string& Path, std::size_t MaxBytes) {
  auto Fail = [&](int Error) {
    throw Exception("Cannot open file \"" + Path + "\". " + SystemError(Error));
  };
  TUniqueFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!Fd)
    Fail(errno);
  std::string Data;
  char Buffer[65536];
  for (;;) {
    ssize_t N = read(Fd.Get(), Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      Fail(errno);
    if (N == 0)
      break;
    // Data never exceeds MaxBytes, so the subtraction cannot wrap, while adding the sizes could
    // with the default limit. With a limit of 10 and 8 bytes held, 2 more pass and 3 raise.
    if (static_cast<std::size_t>(N) > MaxBytes - Data.size())
      throw EFileTooLarge(Path, MaxBytes);
    Data.append(Buffer, static_cast<std::size_t>(N));
  }
  Fd.Reset();
  // Reached only after a complete read, so a failed read leaves the document in memory as it was.
  SetText(Data);
}

void TIniFile::SaveToFile(const std::string& Path, mode_t Mode) const {
  WriteFileAtomically(Path, GetText(), Mode);
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view Section) const {
  const auto Found = FirstSection.find(FoldCase(Section));
  // The pointer holds only until a section is added or the document is cleared or replaced.
  return Found == FirstSection.end() ? nullptr : &Sections[Found->second];
}

TIniFile::TSection* TIniFile::FindSectionToWrite(std::string_view Section) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(Section));
}

std::optional<std::string> TIniFile::Find(std::string_view Section, std::string_view Key) const {
  const TSection* S = FindSection(Section);
  return S ? S->Find(Key) : std::nullopt;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
  auto Value = Find(Section, Key);
  return Value ? *Value : std::string(Default);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  CheckName("section", Section);
  // Both checks run before a section can be appended, so a refused key or value leaves no empty
  // section behind.
  CheckKeyValue(Key, Value);
  TSection* S = FindSectionToWrite(Section);
  if (!S)
    S = &AppendSection(Section);
  S->WriteString(Key, Value);
}

TIniFile::TSection& TIniFile::AppendSection(std::string_view Name) {
  CheckName("section", Name);
  return AddSection(std::string(Name));
}

int ForcePrivateFolders(const std::string& Folder) {
  // Starting at 1 keeps a leading "/" from being taken as an empty level: "/a/b" makes "/a" at 2
  // and "/a/b" at 4, the end of the string.
  for (std::size_t At = 1; At <= Folder.size(); ++At) {
    if (At < Folder.size() && Folder[At] != '/')
      continue;
    const std::string Level = Folder.substr(0, At);
    if (mkdir(Level.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
  }
  // mkdir reports EEXIST for a plain file too, so only this look tells whether the path is a
  // folder. An empty Folder skips the loop and fails here.
  struct stat St {};
  if (stat(Folder.c_str(), &St) != 0)
    return errno;
  return S_ISDIR(St.st_mode) ? 0 : ENOTDIR;
}

void WriteFileAtomically(const std::string& Path, std::string_view Data, mode_t Mode) {
  auto Fail = [&](int Error) {
    throw Exception("Cannot create file \"" + Path + "\". " + SystemError(Error));
  };
  // Renaming over a link would replace the link; the file it leads to is the one to replace.
  std::string Target;
  if (const int Error = FollowLinks(Path, Target))
    Fail(Error);
  // The temporary shares the target's folder and so its file system, which rename needs to replace
  // the file in one step.
  const std::string Folder = FolderPart(Target);
  // A dot name that ends in neither ".ini" nor ".kvp", so no listing ever shows it.
  std::string Temp = Folder + "." + Target.substr(Folder.size()) + ".XXXXXX";

  TUniqueFd File(mkostemp(Temp.data(), O_CLOEXEC));
  if (!File)
    Fail(errno);
  // Locked until the rename, so that the start-up cleanup of another instance leaves it alone.
  // The lock rides on a reading descriptor of its own, so the file is still closed before the
  // rename. A file system without locks still gets its file: the cleanup's age rule remains.
  TUniqueFd Guard(open(Temp.c_str(), O_RDONLY | O_CLOEXEC));
  // The lock is advisory: it stops only those who ask for it, as RemoveStaleTemporaries does.
  if (Guard)
    flock(Guard.Get(), LOCK_EX);
  // The file is closed before it goes, and the lock only after.
  auto Discard = [&](int Error) {
    // Error was passed by value, so the calls here cannot replace the reported reason by changing
    // errno.
    File.Reset();
    unlink(Temp.c_str());
    Guard.Reset();
    Fail(Error);
  };
  // mkostemp creates the file with mode 0600. fchmod sets Mode exactly, without the umask, and
  // comes after the guard was opened, so a Mode without read permission does not prevent the lock.
  if (fchmod(File.Get(), Mode) != 0)
    Discard(errno);
  std::size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(File.Get(), Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      Discard(errno);
    // write may take fewer bytes than offered; the loop goes on from where it stopped.
    Done += static_cast<std::size_t>(N);
  }
  // The data must be on disk before the name points to it, or a crash could leave the new name on
  // incomplete content.
  if (fsync(File.Get()) != 0)
    Discard(errno);
  // Closed before the rename: a close that fails may have lost what was written.
  if (File.Close() != 0)
    Discard(errno);
  if (rename(Temp.c_str(), Target.c_str()) != 0)
    Discard(errno);
  Guard.Reset();
  // The rename itself reaches the disk with the folder.
  const TUniqueFd Dir(
      open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is already in place, so a failure here is not reported as a failed write.
  if (Dir)
    fsync(Dir.Get());
}

int RemoveStaleTemporaries(const std::string& Folder,
                           const std::function<bool(std::string_view Name)>& IsOurs,
                           const timespec& Before) {
  DIR* Listing = opendir(Folder.c_str());
  // A folder that cannot be opened counts as one with nothing to remove.
  if (Listing == nullptr)
    return 0;
  const int Dir = dirfd(Listing);
  int Removed = 0;
  while (const dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (!IsTemporaryName(Name, IsOurs))
      continue;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of a matching name from
    // halting the cleanup. Closing the descriptor at the end of each round also drops its lock.
    const TUniqueFd File(openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!File)
      continue;
    // The name is looked up again after the lock is taken, since a writer may have renamed the
    // file since it was opened. Matching inode and device show that the name still leads to the
    // file that was checked.
    const int Fd = File.Get();
    struct stat St {};
    struct stat Now {};
    // Ours, old, not being written, and still the file of that name when it goes.
    if (fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == geteuid() &&
        IsEarlier(St.st_mtim, Before) && flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(Dir, Name.c_str(), &Now, AT_SYMLINK_NOFOLLOW) == 0 && Now.st_ino == St.st_ino &&
        Now.st_dev == St.st_dev && unlinkat(Dir, Name.c_str(), 0) == 0)
      ++Removed;
  }
  // This closes Dir as well, which belongs to the listing.
  closedir(Listing);
  return Removed;
}
