/*
 * Checks the shell helpers by what they leave behind outside the call, not just by their return
 * values. The opener tests swap the opened program through KORVANE_OPENER and read its arguments
 * from a FIFO, while the shortcut tests parse the written file back with their own unescaper and
 * word splitter. The window tests share one private X server and act there as window manager or as
 * ordinary client, so each has to put back what it changes. main builds the Qt application before
 * the tests run, because the clipboard and cursor tests need it alive.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QByteArray>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/FakeContext.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "kit/XvfbRig.h"
#include "platform/Exception.h"
#include "system/MyModulesShell.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Opening through the desktop's opener

// A stand-in opener that reports its arguments, NUL-separated after their count, through a
// FIFO the test reads.
struct OpenerFixture : ::testing::Test {
  // Members are initialised in this order: Fifo and Script are built from Dir, and Opener takes
  // Script. Moving one above what it reads would use an unconstructed member.
  TTempDir Dir;
  std::string Fifo = (Dir.Path / "opener.fifo").string();
  std::string Script = (Dir.Path / "opener").string();
  TEnvScope Opener{"KORVANE_OPENER", Script};

  void SetUp() override {
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    WriteFile(Script, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > '" + Fifo + "'\n");
    ::chmod(Script.c_str(), 0755);
  }

  // The arguments of the next opener run (which waits for this reader to open the FIFO);
  // nullopt when none reports within 20 s.
  std::optional<std::vector<std::string>> NextRun() {
    // With O_NONBLOCK the open returns at once although no opener has the FIFO open yet; a
    // blocking open would hang past the deadline if none ever started.
    const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Serves as a scope guard: it points at the local descriptor and its deleter closes that
    // instead of freeing memory, so every return path closes the FIFO.
    const std::unique_ptr<const int, void (*)(const int*)> Closer(
        &Reader, [](const int* Fd) { ::close(*Fd); });
    std::string Data;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // The fields are split again from the start on each pass, because a report may arrive in
      // pieces. Text without its closing NUL is not counted yet.
      std::vector<std::string> Fields;
      std::size_t Start = 0;
      for (std::size_t End; (End = Data.find('\0', Start)) != std::string::npos; Start = End + 1)
        Fields.push_back(Data.substr(Start, End - Start));
      // The first field is the argument count, so a report is complete at count + 1 fields: "2",
      // "a", "b" makes three and yields {a, b}. A run without arguments yields an empty vector,
      // which differs from nullopt.
      if (!Fields.empty() && Fields.size() == std::stoul(Fields[0]) + 1)
        return std::vector<std::string>(Fields.begin() + 1, Fields.end());
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          Deadline - std::chrono::steady_clock::now());
      // The remaining time is worked out anew on each pass, so the 20 s cover the whole wait. A
      // poll that times out returns 0 and goes on to the read; the next pass then finds no time
      // left and gives up.
      pollfd P{Reader, POLLIN, 0};
      if (Left.count() <= 0 || ::poll(&P, 1, static_cast<int>(Left.count())) < 0)
        return std::nullopt;
      char Buffer[4096];
      const ssize_t N = ::read(Reader, Buffer, sizeof(Buffer));
      if (N > 0)
        Data.append(Buffer, static_cast<std::size_t>(N));
      else if (N == 0 && (P.revents & POLLHUP) && Data.empty())
        continue;  // no writer yet
    }
  }
};

// Works on bytes through QByteArray, not QString, so that a name that is not valid UTF-8 comes
// back unaltered.
std::string PercentDecode(const std::string& S) {
  const QByteArray Decoded =
      QByteArray::fromPercentEncoding(QByteArray(S.data(), static_cast<qsizetype>(S.size())));
  return std::string(Decoded.constData(), static_cast<std::size_t>(Decoded.size()));
}

TEST_F(OpenerFixture, LocalFilesGoAsOneFileUrlArgumentWhateverTheirName) {
  const std::string Names[] = {
      "plain.txt",
      "a b ; $(touch pwned) `touch pwned2` 'q' \"dq\" & | > x.txt",
      "-n",
      "100% #1 ?x=y",
      "\xff\xfe not utf-8",
      "line\nbreak",
  };
  // Each run is read before the next one starts, so two reports cannot mix in the FIFO.
  for (const std::string& Name : Names) {
    const std::string Path = Dir.Path.string() + "/" + Name;
    WriteFile(Path, "x");
    const TShellResult Result = ShellExecuteOpen(Path);
    EXPECT_TRUE(Result.Ok()) << Name << ": " << Result.Code << " " << Result.Text;
    const auto Args = NextRun();
    ASSERT_TRUE(Args) << Name;
    ASSERT_EQ(Args->size(), 1u) << Name;
    const std::string& Url = (*Args)[0];
    EXPECT_EQ(Url.rfind("file:///", 0), 0u) << Url;
    EXPECT_EQ(Url.find_first_of(" ;$`'\"&|>\n#?%", 7), Url.find('%', 7)) << Url;
    EXPECT_EQ(PercentDecode(Url.substr(7)), Path) << Url;
  }
  // A shell between the call and the opener would run the substitution in its working directory,
  // so both the test's own directory and the temporary one are looked at.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists((Dir.Path / "pwned").string()));

  // A relative name is made absolute, so "-n" cannot reach the opener as an option.
  const auto Cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is put back before the ASSERT below,
  // which could leave the test early.
  std::filesystem::current_path(Dir.Path);
  EXPECT_TRUE(ShellOpen("-n"));
  std::filesystem::current_path(Cwd);
  const auto Args = NextRun();
  ASSERT_TRUE(Args);
  EXPECT_EQ(*Args, std::vector<std::string>{"file://" + (Dir.Path / "-n").string()});
}

TEST_F(OpenerFixture, AddressesWithASchemeGoUnchanged) {
  const std::string Addresses[] = {
      "http://127.0.0.1:8080/",
      "https://example.invalid/a b?q=$(id);x='1'&y=`id`",
      "mailto:someone@example.invalid?subject=Korvane",
      "file:///does/not/need/to/exist",
  };
  for (const std::string& Address : Addresses) {
    // The last address names a file that does not exist and still has to succeed: with a scheme
    // given, the target is not checked, unlike the plain missing path in the next test.
    EXPECT_TRUE(ShellOpen(Address)) << Address;
    const auto Args = NextRun();
    ASSERT_TRUE(Args) << Address;
    EXPECT_EQ(*Args, std::vector<std::string>{Address});
  }
}

TEST_F(OpenerFixture, FailuresNameTheirOwnCauseAndStartNothing) {
  const std::string Missing = (Dir.Path / "missing.txt").string();
  const TShellResult NotFound = ShellExecuteOpen(Missing);
  EXPECT_EQ(NotFound.Code, SHELL_FILE_NOT_FOUND);
  EXPECT_EQ(NotFound.Text, std::strerror(ENOENT));
  EXPECT_EQ(ShellOpenWarningText(Missing, NotFound),
            "Could not open the following file:\r\r" + Missing +
                "\r\rError: No such file or directory (2).");
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen("C:\\Windows\\notepad.exe"));  // a drive letter is no scheme

  // A file is not a folder; a folder is.
  const std::string File = (Dir.Path / "file.txt").string();
  WriteFile(File, "x");
  EXPECT_FALSE(OpenFolder(File));
  EXPECT_FALSE(OpenFolder((Dir.Path / "missing").string()));
  EXPECT_TRUE(OpenFolder(Dir.Path));
  // The first run the opener reports is the folder's: none of the failures started it.
  const auto Args = NextRun();
  ASSERT_TRUE(Args);
  EXPECT_EQ(*Args, std::vector<std::string>{"file://" + Dir.Path.string()});

  // File exists, so the failure that follows can only come from the opener program being absent.
  TEnvScope NoOpener("KORVANE_OPENER", (Dir.Path / "no-such-opener").string());
  const TShellResult NoProgram = ShellExecuteOpen(File);
  EXPECT_EQ(NoProgram.Code, SHELL_NO_ASSOCIATION);
  EXPECT_EQ(NoProgram.Text,
            "No application is associated with the specified file for this operation.");
  EXPECT_FALSE(NoProgram.Ok());
}

// ---------------------------------------------------------------------------------------------
// Desktop entry files, read back by a reader written from the format's rules alone

std::optional<std::string> UnescapeValue(const std::string& Value) {
  // Undoes the outer of two layers of escaping, the one common to string values. An Exec value
  // goes through here first and then through SplitExec, which undoes the quoting of the words.
  std::string Out;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] != '\\') {
      Out += Value[I];
      continue;
    }
    // Steps onto the escaped character; reaching the end here means a lone backslash closes the
    // value, which is malformed.
    if (++I == Value.size())
      return std::nullopt;
    switch (Value[I]) {
      case 's':
        Out += ' ';
        break;
      case 'n':
        Out += '\n';
        break;
      case 't':
        Out += '\t';
        break;
      case 'r':
        Out += '\r';
        break;
      case '\\':
        Out += '\\';
        break;
      // An unknown escape is refused instead of copied, so a mistake by the writer fails the test.
      default:
        return std::nullopt;
    }
  }
  return Out;
}

// Splits an unescaped Exec value into words and returns nullopt for anything outside the quoting
// rules. For example, "/opt/My Apps/korvane" in quotes followed by /action and 100%% gives three
// words, the last being 100%. A pair of quotes with nothing inside still counts as a word, which
// is how an empty argument survives.
std::optional<std::vector<std::string>> SplitExec(const std::string& Exec) {
  // None of these may stand in an unquoted word. The percent sign is missing here because it is
  // handled below for both kinds of word.
  const std::string Reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> Words;
  std::size_t I = 0;
  while (I < Exec.size()) {
    if (Exec[I] == ' ') {
      ++I;
      continue;
    }
    std::string Word;
    if (Exec[I] == '"') {
      for (++I; I < Exec.size() && Exec[I] != '"'; ++I) {
        if (Exec[I] == '\\') {
          // Inside quotes a backslash may precede only these four characters. The length is tested
          // first, so the look ahead stays inside the string; the escaped character itself is then
          // appended below.
          if (I + 1 == Exec.size() || std::string("\"`$\\").find(Exec[I + 1]) == std::string::npos)
            return std::nullopt;
          ++I;
        }
        Word += Exec[I];
      }
      if (I == Exec.size())
        return std::nullopt;
      ++I;
      // A closing quote has to end the word: "a"b is refused, not joined into ab.
      if (I < Exec.size() && Exec[I] != ' ')
        return std::nullopt;
    } else {
      for (; I < Exec.size() && Exec[I] != ' '; ++I) {
        if (Reserved.find(Exec[I]) != std::string::npos)
          return std::nullopt;
        Word += Exec[I];
      }
    }
    // Percent signs are resolved after the quoting, in a second pass over the word. A doubled one
    // becomes one, while %u or a single one at the end makes the whole value invalid.
    std::string Plain;
    for (std::size_t J = 0; J < Word.size(); ++J) {
      if (Word[J] == '%') {
        if (J + 1 == Word.size() || Word[J + 1] != '%')
          return std::nullopt;  // a field code: none is ever written
        ++J;
      }
      Plain += Word[J];
    }
    Words.push_back(Plain);
  }
  return Words;
}

// Group keeps the first line as it stands, brackets included. Keys is a multimap so that a key
// written twice remains visible instead of one hiding the other.
struct TEntry {
  std::string Group;
  std::multimap<std::string, std::string> Keys;
};

// Splits at the first equals sign, so later ones stay in the value. A raw line break let through
// in a value would show up here as an additional key.
TEntry ReadEntry(const std::string& Path) {
  TEntry Entry;
  std::istringstream In(ReadFile(Path));
  std::string Line;
  std::getline(In, Line);
  Entry.Group = Line;
  while (std::getline(In, Line)) {
    const std::size_t Equals = Line.find('=');
    if (Equals != std::string::npos)
      Entry.Keys.emplace(Line.substr(0, Equals), Line.substr(Equals + 1));
  }
  return Entry;
}

// Records a failure when the key is missing or repeated but still returns a string, so the
// caller's remaining checks run.
std::string Only(const TEntry& Entry, const std::string& Key) {
  EXPECT_EQ(Entry.Keys.count(Key), 1u) << Key;
  const auto It = Entry.Keys.find(Key);
  return It == Entry.Keys.end() ? std::string() : It->second;
}

// Adds the validator's messages, stderr included, to Output without clearing it, so a caller that
// reuses the string empties it first. The path goes to the shell in single quotes and must not
// contain one itself.
bool Validates(const std::string& Path, std::string& Output) {
  const std::string Command = "desktop-file-validate '" + Path + "' 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  char Buffer[512];
  while (Pipe && std::fgets(Buffer, sizeof(Buffer), Pipe))
    Output += Buffer;
  return Pipe && ::pclose(Pipe) == 0;
}

bool HaveValidator() {
  return std::system("command -v desktop-file-validate >/dev/null") == 0;
}

TEST(CreateShellLink, ArgumentsAndNamesComeBackExactlyAndAddNothing) {
  TTempDir Dir;
  const std::string Target = "/opt/My Apps/korvane";
  const std::vector<std::string> Arguments = {
      "/action",
      "Run Program",
      "x\" /uninstall \"",
      "100% %u %%",
      "back\\slash and two\\\\",
      "$(touch pwned) `id` $HOME",
      "~user a;b|c&d *?#()<>'",
      "line\nExec=/bin/evil\n[Other Group]",
      "tab\tand\rcr",
      "",
      " leading blank",
      "caf\xc3\xa9",
  };
  const std::string Description = "  Evil\nExec=/bin/evil";
  const std::string Link = (Dir.Path / "Run Program.desktop").string();
  ASSERT_TRUE(CreateShellLink(Link, Target, Description, "", Arguments, "/usr/share/k.png", 0));

  const TEntry Entry = ReadEntry(Link);
  EXPECT_EQ(Entry.Group, "[Desktop Entry]");
  // The five are Type, Terminal, Name, Icon and Exec. The empty folder argument adds no Path, and
  // the line breaks in the description and arguments must not add a second Exec.
  EXPECT_EQ(Entry.Keys.size(), 5u) << ReadFile(Link);
  EXPECT_EQ(Only(Entry, "Type"), "Application");
  EXPECT_EQ(Only(Entry, "Terminal"), "false");
  // An optional without a value is unequal to any string, so a malformed value fails here too.
  EXPECT_EQ(UnescapeValue(Only(Entry, "Name")), Description);
  EXPECT_EQ(UnescapeValue(Only(Entry, "Icon")), "/usr/share/k.png");
  const auto Exec = UnescapeValue(Only(Entry, "Exec"));
  ASSERT_TRUE(Exec);
  std::vector<std::string> Expected{Target};
  Expected.insert(Expected.end(), Arguments.begin(), Arguments.end());
  EXPECT_EQ(SplitExec(*Exec), Expected) << *Exec;

  struct stat St {};
  ASSERT_EQ(::stat(Link.c_str(), &St), 0);
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(St.st_mode & 07777, 0755u);
}

TEST(CreateShellLink, WritesTheProgramsOwnShortcutFormInAValidFile) {
  TTempDir Dir;
  const std::string Link = (Dir.Path / "Message.desktop").string();
  // Replaces what was there, and its mode.
  WriteFile(Link, "old");
  ::chmod(Link.c_str(), 0600);
  ASSERT_TRUE(CreateShellLink(Link, "/usr/bin/korvane", "Message", "/home/user",
                              {"/action", "Message"}, "korvane", 0));
  const TEntry Entry = ReadEntry(Link);
  EXPECT_EQ(SplitExec(*UnescapeValue(Only(Entry, "Exec"))),
            (std::vector<std::string>{"/usr/bin/korvane", "/action", "Message"}));
  EXPECT_EQ(Only(Entry, "Path"), "/home/user");
  struct stat St {};
  ASSERT_EQ(::stat(Link.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0755u);
  // One entry in the folder means that no helper file was left beside the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), {}), 1);

  // The checks above need no validator and have already run; only the remainder is skipped.
  if (!HaveValidator())
    GTEST_SKIP() << "desktop-file-validate is not installed";
  std::string Output;
  EXPECT_TRUE(Validates(Link, Output)) << Output;
  // Overwrites the same link with a name and arguments full of quoting, to show that the escaped
  // form also satisfies the validator.
  ASSERT_TRUE(CreateShellLink(Link, "/opt/My Apps/korvane", "Run \"it\" 100%", "",
                              {"/preset", "a b; $(c) `d` \\e 50%"}, "", 0));
  Output.clear();
  EXPECT_TRUE(Validates(Link, Output)) << ReadFile(Link) << Output;
}

TEST(CreateShellLink, IconAndPathOnlyWhenGivenAndFailuresWriteNothing) {
  TTempDir Dir;
  const struct {
    const char* What;
    std::string Icon;
    std::int32_t Index;
    bool HasIcon;
  } Icons[] = {
      {"icon", "k.png", 0, true}, {"no file", "", 0, false}, {"index -1", "k.png", -1, false}};
  for (const auto& Case : Icons) {
    const std::string Link = (Dir.Path / "a.desktop").string();
    // Each round rewrites the same link, so an Icon line surviving from the first round would be
    // noticed in the next.
    ASSERT_TRUE(CreateShellLink(Link, "/bin/k", "A", "", {}, Case.Icon, Case.Index));
    const TEntry Entry = ReadEntry(Link);
    EXPECT_EQ(Entry.Keys.count("Icon"), Case.HasIcon ? 1u : 0u) << Case.What;
    EXPECT_EQ(Entry.Keys.count("Path"), 0u) << Case.What;
  }

  // The last description is built with an explicit length, because a plain literal would end at
  // its NUL and become just "D".
  const struct {
    const char* What;
    std::string Link, Target, Description;
  } Failures[] = {
      {"no folder", (Dir.Path / "missing/b.desktop").string(), "/bin/k", "B"},
      {"equals sign in the program", (Dir.Path / "c.desktop").string(), "/opt/a=b/k", "C"},
      {"NUL byte", (Dir.Path / "d.desktop").string(), "/bin/k", std::string("D\0E", 3)},
  };
  for (const auto& Case : Failures) {
    EXPECT_FALSE(CreateShellLink(Case.Link, Case.Target, Case.Description, "", {}, "", 0))
        << Case.What;
    EXPECT_FALSE(std::filesystem::exists(Case.Link)) << Case.What;
  }
  // The single entry is a.desktop from the loop above; the failed calls left nothing, not even
  // under another name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), {}), 1);
}

// ---------------------------------------------------------------------------------------------
// File sizes and the user's name

TEST(GetFileSize64, SizesOfFilesFoldersPatternsAndMisses) {
  // Appending an empty part gives the path a trailing slash, so names can simply be added to D.
  TTempDir Dir;
  const std::string D = (Dir.Path / "").string();
  {
    const int Fd = ::open((D + "big.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // The size does not fit in 32 bits, and the shift is done on a 64-bit value because it would
    // overflow an int.
    ASSERT_EQ(::ftruncate(Fd, std::int64_t{5} << 30), 0);  // 5 GB, sparse
    ::close(Fd);
  }
  WriteFile(D + "[x]y", "12345");
  WriteFile(D + ".hidden", "123");
  ::mkdir((D + "sub").c_str(), 0700);
  ::symlink((D + "[x]y").c_str(), (D + "link").c_str());
  ::symlink((D + "gone").c_str(), (D + "dangling").c_str());
  ::mkfifo((D + "fifo").c_str(), 0600);

  // Separates "exists but has no size" from "not there": folders, the FIFO and the dangling link
  // give 0, misses give -1. A link to a file gives the size of its target, 5 here, and a file name
  // with a trailing slash is a miss.
  const struct {
    std::string Name;
    std::int64_t Size;
  } Cases[] = {
      {D + "big.bin", std::int64_t{5} << 30},
      {D + "b?g.*", std::int64_t{5} << 30},
      {D + "[x]*", 5},  // "[" stands for itself
      {D + "*hidden", 3},
      {D + "sub", 0},
      {D + "sub/", 0},
      {D + "s*", 0},
      {D + "link", 5},
      {D + "dangling", 0},
      {D + "fifo", 0},
      {D + "missing", -1},
      {D + "nothing*", -1},
      {D + "[x]y/", -1},
      {D + "s*/big.bin", -1},  // patterns only in the last part
      {"", -1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(GetFileSize64(Case.Name), Case.Size) << Case.Name;
}

TEST(GetCurrentUserName, IsTheSystemsNameForUsOnEveryThread) {
  std::string Expected;
  FILE* Pipe = ::popen("id -un", "r");
  char Buffer[256] = {};
  if (Pipe && std::fgets(Buffer, sizeof(Buffer), Pipe))
    Expected = std::string(Buffer, std::strcspn(Buffer, "\n"));
  if (Pipe)
    ::pclose(Pipe);
  // Without this check a failed id command would leave an empty name to compare against.
  ASSERT_FALSE(Expected.empty());

  std::vector<std::string> Names(8);
  // Names already has its full size, so the references held by the threads stay valid, and each
  // thread writes only its own element. Eight threads with 50 calls each give 400 calls that can
  // overlap.
  std::vector<std::thread> Threads;
  for (auto& Name : Names)
    Threads.emplace_back([&Name] {
      for (int I = 0; I < 50; ++I)
        Name = GetCurrentUserName();
    });
  for (auto& Thread : Threads)
    Thread.join();
  for (const auto& Name : Names)
    EXPECT_EQ(Name, Expected);
}

// ---------------------------------------------------------------------------------------------
// Waiting with messages, clipboard, cursor

TEST(DelayWithMessages, HandlesMessagesForTheWholeWaitAndNothingForZero) {
  TFakeContext Fake;
  int Posts = 0, Ticks = 0;
  const HWND Wnd = Fake.Loop.AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_TIMER)
      ++Ticks;
    else
      ++Posts;
  });
  Fake.Loop.PostMessage(Wnd, WM_USER);
  // A message is already waiting, yet a wait of zero must leave it unhandled.
  DelayWithMessages(Fake.Loop, 0);
  EXPECT_EQ(Posts, 0);
  EXPECT_EQ(Fake.Loop.ElapsedMs(), 0u);

  // A 200 ms timer fires at 200 and 400 within the 500 ms wait, hence two ticks. The message
  // posted earlier is handled now as well, hence one post.
  Fake.Loop.SetTimer(Wnd, 200);
  DelayWithMessages(Fake.Loop, 500);
  EXPECT_EQ(Posts, 1);
  EXPECT_EQ(Ticks, 2);
  EXPECT_GE(Fake.Loop.ElapsedMs(), 500u);
  Fake.Loop.DeallocateHWnd(Wnd);
}

TEST(Clipboard, TextRoundTripsAsPlainText) {
  // The tags are there to show that the text is not taken for markup, and the accented letter that
  // UTF-8 survives.
  const std::string Text = "Korvane 3.1 (2013-06-08) <b>caf\xc3\xa9</b>";
  CopyTextToClipboard(Text);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Text);
}

TEST(GetMousePos, GivesTheCursorPosition) {
  QCursor::setPos(123, 45);
  // Starts from values other than the expected ones, so a call that leaves the point untouched
  // fails.
  TPoint P{-1, -1};
  GetMousePos(P);
  EXPECT_EQ(P.X, 123);
  EXPECT_EQ(P.Y, 45);
}

// ---------------------------------------------------------------------------------------------
// Minimising all windows on a private X server

struct TX {
  // Opened by the constructor and closed by the destructor. xcb buffers requests, so Sync has to
  // run before another client can count on what was set here.
  xcb_connection_t* C = nullptr;
  xcb_window_t Root = 0;
  explicit TX(const std::string& Display) {
    C = xcb_connect(Display.c_str(), nullptr);
    Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
  }
  ~TX() { xcb_disconnect(C); }
  xcb_atom_t Atom(const char* Name) {
    // The 0 asks the server to create the atom if it does not exist yet. Replies are allocated by
    // xcb and freed by the caller.
    auto* Reply = xcb_intern_atom_reply(
        C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t A = Reply->atom;
    std::free(Reply);
    return A;
  }
  xcb_window_t Window(xcb_window_t Parent, bool Map = true) {
    const xcb_window_t W = xcb_generate_id(C);
    // Selecting property changes makes the server send an event when a manager alters a window's
    // state, which cuts short the wait in the window manager test.
    const std::uint32_t Mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(C, XCB_COPY_FROM_PARENT, W, Parent, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &Mask);
    if (Map)
      xcb_map_window(C, W);
    return W;
  }
  void Set(xcb_window_t W, xcb_atom_t Property, xcb_atom_t Type,
           const std::vector<std::uint32_t>& Values) {
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Property, Type, 32,
                        static_cast<std::uint32_t>(Values.size()), Values.data());
  }
  // A missing property gives an empty vector, as does one with no values. The reply's length is in
  // bytes, hence the division by 4; at most 64 values are fetched.
  std::vector<std::uint32_t> Get(xcb_window_t W, xcb_atom_t Property) {
    auto* Reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, W, Property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<std::uint32_t> Values;
    if (Reply && Reply->format == 32) {
      const auto* Data = static_cast<const std::uint32_t*>(xcb_get_property_value(Reply));
      Values.assign(Data, Data + xcb_get_property_value_length(Reply) / 4);
    }
    std::free(Reply);
    return Values;
  }
  // The reply arrives only after the server has handled this connection's earlier requests, and
  // events generated before it are then already readable. Its content does not matter.
  void Sync() { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }
};

struct ShowDesktopFixture : ::testing::Test {
  // Shared by the tests of this suite, so whatever one of them leaves on the server reaches the
  // next.
  static inline std::unique_ptr<TXvfbRig> Rig;
  static void SetUpTestSuite() { Rig = std::make_unique<TXvfbRig>(); }
  static void TearDownTestSuite() { Rig.reset(); }
};

// Without a window manager the test takes the manager's place on the root window and sees
// which windows are asked to iconify.
TEST_F(ShowDesktopFixture, AsksEveryClientButDesktopsAndDocksToIconify) {
  TX X(Rig->Display());
  const std::uint32_t Redirect =
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Only one client at a time can hold the redirect on the root window. It is given up when X
  // disconnects at the end of the test, which leaves the place free for a real manager.
  xcb_change_window_attributes(X.C, X.Root, XCB_CW_EVENT_MASK, &Redirect);
  const xcb_atom_t WmState = X.Atom("WM_STATE"), Type = X.Atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t ClientList = X.Atom("_NET_CLIENT_LIST");
  const xcb_window_t Plain = X.Window(X.Root, false);
  const xcb_window_t Frame = X.Window(X.Root, false);
  // Sits one level down, as when a manager wraps a client in a frame. Only the inner window gets
  // WM_STATE, so the search has to descend and must not ask Frame itself.
  const xcb_window_t Framed = X.Window(Frame, false);
  const xcb_window_t Unmanaged = X.Window(X.Root, false);
  const xcb_window_t Dock = X.Window(X.Root, false);
  const xcb_window_t Desktop = X.Window(X.Root, false);
  for (const xcb_window_t W : {Plain, Framed, Dock, Desktop})
    X.Set(W, WmState, WmState, {1, 0});
  X.Set(Dock, Type, XCB_ATOM_ATOM, {X.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
  X.Set(Desktop, Type, XCB_ATOM_ATOM, {X.Atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  X.Sync();

  const auto Asked = [&] {
    // The sync that follows ensures that messages which have reached the server are in the queue
    // before it is drained. Draining it fully keeps one call's messages out of the next result.
    ShowDesktop();
    X.Sync();
    std::vector<xcb_window_t> Windows;
    while (xcb_generic_event_t* Event = xcb_poll_for_event(X.C)) {
      // The server sets the top bit on events sent by other clients; without the mask no request
      // to iconify would match.
      if ((Event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* Message = reinterpret_cast<xcb_client_message_event_t*>(Event);
        if (Message->type == X.Atom("WM_CHANGE_STATE") && Message->data.data32[0] == 3)
          Windows.push_back(Message->window);
      }
      std::free(Event);
    }
    return Windows;
  };
  EXPECT_EQ(Asked(), (std::vector<xcb_window_t>{Plain, Framed}));

  // A manager's client list wins over the search.
  X.Set(X.Root, ClientList, XCB_ATOM_WINDOW, {Unmanaged, Dock, Plain});
  X.Sync();
  // Unmanaged is asked although it has no WM_STATE, because the list alone decides who is a
  // client. Dock is still left out, and the order is that of the list.
  EXPECT_EQ(Asked(), (std::vector<xcb_window_t>{Unmanaged, Plain}));
  X.Set(X.Root, ClientList, XCB_ATOM_WINDOW, {});
  X.Sync();
  // An empty list still counts as a list: there is no falling back to the search, which would find
  // Plain and Framed.
  EXPECT_EQ(Asked(), std::vector<xcb_window_t>{});
  // The root window outlives this test, so the list made up here is removed.
  xcb_delete_property(X.C, X.Root, ClientList);
  X.Sync();
}

TEST_F(ShowDesktopFixture, AWindowManagerIconifiesTheWindows) {
  Rig->StartWindowManager();
  TX X(Rig->Display());
  const xcb_atom_t WmState = X.Atom("WM_STATE");
  const xcb_window_t A = X.Window(X.Root), B = X.Window(X.Root);
  X.Sync();
  // Between two looks: woken by the PropertyNotify each window selected.
  const auto Pump = [&] {
    // Changes on the root window are not selected, so no event announces a new client list. The
    // 100 ms limit lets the wait look again anyway.
    pollfd P{xcb_get_file_descriptor(X.C), POLLIN, 0};
    ::poll(&P, 1, 100);
    while (xcb_generic_event_t* Event = xcb_poll_for_event(X.C))
      std::free(Event);
  };
  const auto StateIs = [&](xcb_window_t W, std::uint32_t State) {
    return WaitUntil(
        [&] {
          // Empty means that the manager has not taken up the window yet, which counts as not
          // there, not as an error.
          const auto Values = X.Get(W, WmState);
          return !Values.empty() && Values[0] == State;
        },
        std::chrono::seconds(20), Pump);
  };
  // Both windows must be in the normal state (1) first, so that the iconic state (3) seen later
  // can be put down to ShowDesktop.
  ASSERT_TRUE(StateIs(A, 1));
  ASSERT_TRUE(StateIs(B, 1));
  // The manager may set a window's state before it lists the window as a client.
  const xcb_atom_t ClientList = X.Atom("_NET_CLIENT_LIST");
  const auto Listed = [&] {
    return WaitUntil(
        [&] {
          const auto Values = X.Get(X.Root, ClientList);
          // Both have to be listed: ShowDesktop goes by the list when there is one and would pass
          // over a window not yet in it.
          return std::count(Values.begin(), Values.end(), A) &&
                 std::count(Values.begin(), Values.end(), B);
        },
        std::chrono::seconds(20), Pump);
  };
  ASSERT_TRUE(Listed());
  ShowDesktop();
  EXPECT_TRUE(StateIs(A, 3));
  EXPECT_TRUE(StateIs(B, 3));
  Rig->StopWindowManager();
}

TEST(ShowDesktop, RaisesWithoutADisplay) {
  TEnvScope NoDisplay("DISPLAY", std::nullopt);
  try {
    ShowDesktop();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Cannot minimize the windows: there is no X display.");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object is built, since that is when Qt picks its platform plugin. A
  // platform chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
