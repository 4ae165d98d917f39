#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AsciiText.h"
#include "platform/ErrorText.h"
#include "platform/Exception.h"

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
  if (Key.find('=') != std::string_view::npos)
    throw Exception("The INI key name holds \"=\": " + std::string(Key));
  if (HoldsLineBreak(Value))
    throw Exception("The INI value of " + std::string(Key) + " holds a line break");
}

std::string SystemError(int Error) {
  return SystemErrorText(Error);
}

}  // namespace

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
      Line.Key = Key;
      Line.Value = Value;
      return;
    }
  }
  Lines.push_back(TLine{true, std::string(Key), std::string(Value)});
}

void TIniFile::SetText(std::string_view Text) {
  Sections.clear();
  if (Text.substr(0, 3) == "\xEF\xBB\xBF")
    Text.remove_prefix(3);
  TSection* Current = nullptr;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Pos);
    std::string_view Raw = Text.substr(Pos, End == std::string_view::npos ? End : End - Pos);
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
      Sections.push_back(TSection{std::string(TrimBlanks(Line.substr(1, Line.size() - 2))), {}});
      Current = &Sections.back();
      continue;
    }
    if (!Current)
      continue;
    std::size_t Eq = Line.find('=');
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

void TIniFile::LoadFromFile(const std::string& Path) {
  auto Fail = [&](int Error) {
    throw Exception("Cannot open file \"" + Path + "\". " + SystemError(Error));
  };
  int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    Fail(errno);
  std::string Data;
  char Buffer[65536];
  for (;;) {
    ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0) {
      int Error = errno;
      close(Fd);
      Fail(Error);
    }
    if (N == 0)
      break;
    Data.append(Buffer, static_cast<std::size_t>(N));
  }
  close(Fd);
  SetText(Data);
}

void TIniFile::SaveToFile(const std::string& Path, mode_t Mode) const {
  WriteFileAtomically(Path, GetText(), Mode);
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view Section) const {
  for (const TSection& S : Sections)
    if (SameText(S.Name, Section))
      return &S;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view Section) {
  for (TSection& S : Sections)
    if (SameText(S.Name, Section))
      return &S;
  return nullptr;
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
  CheckKeyValue(Key, Value);
  TSection* S = FindSection(Section);
  if (!S)
    S = &AppendSection(Section);
  S->WriteString(Key, Value);
}

TIniFile::TSection& TIniFile::AppendSection(std::string_view Name) {
  CheckName("section", Name);
  Sections.push_back(TSection{std::string(Name), {}});
  return Sections.back();
}

int ForcePrivateFolders(const std::string& Folder) {
  for (std::size_t At = 1; At <= Folder.size(); ++At) {
    if (At < Folder.size() && Folder[At] != '/')
      continue;
    const std::string Level = Folder.substr(0, At);
    if (mkdir(Level.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
  }
  struct stat St {};
  if (stat(Folder.c_str(), &St) != 0)
    return errno;
  return S_ISDIR(St.st_mode) ? 0 : ENOTDIR;
}

void WriteFileAtomically(const std::string& Path, std::string_view Data, mode_t Mode) {
  auto Fail = [&](int Error) {
    throw Exception("Cannot create file \"" + Path + "\". " + SystemError(Error));
  };
  std::size_t Slash = Path.rfind('/');
  std::string Folder = Slash == std::string::npos ? std::string(".") : Path.substr(0, Slash + 1);
  std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // A dot name that ends in neither ".ini" nor ".kvp", so no listing ever shows it.
  std::string Temp = (Slash == std::string::npos ? std::string() : Folder) + "." + Base + ".XXXXXX";

  int Fd = mkostemp(Temp.data(), O_CLOEXEC);
  if (Fd < 0)
    Fail(errno);
  auto Abandon = [&](int Error) {
    close(Fd);
    unlink(Temp.c_str());
    Fail(Error);
  };
  if (fchmod(Fd, Mode) != 0)
    Abandon(errno);
  std::size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      Abandon(errno);
    Done += static_cast<std::size_t>(N);
  }
  if (fsync(Fd) != 0)
    Abandon(errno);
  if (close(Fd) != 0) {
    int Error = errno;
    unlink(Temp.c_str());
    Fail(Error);
  }
  if (rename(Temp.c_str(), Path.c_str()) != 0) {
    int Error = errno;
    unlink(Temp.c_str());
    Fail(Error);
  }
  // The rename itself reaches the disk with the folder.
  int Dir = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    fsync(Dir);
    close(Dir);
  }
}
