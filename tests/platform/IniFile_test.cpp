/*
 * Checks how TIniFile turns text into an ordered list of sections and lines, how edits change that
 * list, and how it reaches the disk and comes back. The read and write tests work in memory and
 * compare exact text, because order, letter case and line ends are part of the result. The file
 * tests each work in a temporary folder of their own and also count or probe what is left in it,
 * since a save goes through a temporary file that must not stay behind. WriteFileAtomically and
 * RemoveStaleTemporaries are also called directly there.
 */
#include "platform/IniFile.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Exception.h"

namespace fs = std::filesystem;

namespace {

// The document as "[name]{key=value|kept line}" per section, for compact expectations.
std::string Shape(const TIniFile& Ini) {
  // A line without = has IsKey false and holds its whole text in Key, so it gets a ~ mark here.
  // "[a]", "x=1", "loose" becomes "[a]{x=1|~loose|}", which keeps it distinct from a key with an
  // empty value, shown as "loose=|".
  std::string S;
  for (const auto& Section : Ini.GetSections()) {
    S += "[" + Section.Name + "]{";
    for (const auto& Line : Section.Lines)
      S += (Line.IsKey ? Line.Key + "=" + Line.Value : "~" + Line.Key) + "|";
    S += "}";
  }
  return S;
}

}  // namespace

TEST(IniFileRead, LinesAreSortedIntoSectionsKeysAndKeptLines) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"plain CR LF", "[General]\r\nLogic=1\r\n\r\n[Event1]\r\nID=Countdown\r\n",
       "[General]{Logic=1|}[Event1]{ID=Countdown|}"},
      {"LF and lone CR end lines too", "[a]\nx=1\ry=2\r\n", "[a]{x=1|y=2|}"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[a]\r\nx=1\r\n", "[a]{x=1|}"},
      {"lines before the first section dropped", "x=1\r\nstray\r\n[a]\r\ny=2\r\n", "[a]{y=2|}"},
      {"comments and empty lines dropped, # is no comment", "[a]\r\n; c=1\r\n\r\n  \r\n#d=2\r\n",
       "[a]{#d=2|}"},
      {"blanks and control codes trimmed", "\t [ Sec ] \t\r\n  key  =  va lue \x01\r\n",
       "[Sec]{key=va lue|}"},
      {"split at the first =", "[a]\r\nConfig=TIME=0:10:00;\r\n", "[a]{Config=TIME=0:10:00;|}"},
      {"empty value and empty key", "[a]\r\nk=\r\n=v\r\n", "[a]{k=|=v|}"},
      {"line without = kept in place", "[a]\r\nx=1\r\nloose text\r\ny=2\r\n",
       "[a]{x=1|~loose text|y=2|}"},
      {"[x] ; comment is no section line", "[a]\r\n[x] ; comment\r\n", "[a]{~[x] ; comment|}"},
      {"same-named sections stay apart", "[a]\r\nx=1\r\n[A]\r\nx=2\r\n", "[a]{x=1|}[A]{x=2|}"},
      {"empty section name", "[]\r\nx=1\r\n", "[]{x=1|}"},
      {"no final line end", "[a]\r\nx=1", "[a]{x=1|}"},
      {"nothing", "", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Shape(TIniFile(C.Text)), C.Expected) << C.Name;
}

TEST(IniFileRead, BytesPassThroughUnchanged) {
  // The explicit length 3 is needed: built from the bare literal, the string would stop at the
  // zero byte and hold just "a". The bytes from 0x80 up must survive as well, even at the end of
  // the value where trimming takes place.
  std::string Value = std::string("a\0b", 3) + "\xE9\xFF\x80";
  TIniFile Ini(std::string("[s]\r\nk=") + Value + "\r\n");
  EXPECT_EQ(Ini.ReadString("s", "k", ""), Value);
  EXPECT_EQ(Ini.GetText(), "[s]\r\nk=" + Value + "\r\n\r\n");
}

TEST(IniFileRead, LookupsIgnoreAsciiCaseOnlyAndTheFirstMatchWins) {
  // Three sections result, indexed 0 to 2. The first holds the key Show twice in different case,
  // and the second differs from the first by case alone, so both levels of first-match lookup are
  // put to the test.
  TIniFile Ini("[General]\r\nShow=1\r\nSHOW=2\r\n[general]\r\nOther=3\r\n[\xC9t\xE9]\r\nK=4\r\n");
  EXPECT_EQ(Ini.ReadString("GENERAL", "show", "d"), "1");
  // The second [general] is never reached by name, only through GetSections.
  EXPECT_EQ(Ini.ReadString("General", "Other", "d"), "d");
  EXPECT_EQ(Ini.GetSections().at(1).ReadString("other", "d"), "3");
  EXPECT_EQ(Ini.ReadString("\xC9t\xE9", "k", "d"), "4");
  // The T differs just by ASCII case and would match; it is the swapped bytes 0xC9 and 0xE9 that
  // make the lookup fail and return the default.
  EXPECT_EQ(Ini.ReadString("\xE9T\xC9", "k", "d"), "d");  // no case rule beyond ASCII
  EXPECT_FALSE(Ini.ValueExists("General", "Missing"));
  EXPECT_FALSE(Ini.SectionExists("Positions"));
  EXPECT_EQ(Ini.Find("Nowhere", "Show"), std::nullopt);
}

TEST(IniFileWrite, WritesTheExactBytes) {
  TIniFile Ini;
  Ini.WriteString("General", "Logic", "1");
  // AppendSection returns the new section, so its own WriteString takes just key and value. The
  // next call then has to find that appended section by name and add to it instead of starting a
  // second [Event1].
  Ini.AppendSection("Event1").WriteString("ID", "Countdown");
  Ini.WriteString("Event1", "Config", "TIME=0:10:00;");
  // A section without lines still writes its header and the empty line that closes each section,
  // while a document without sections gives no text at all.
  Ini.AppendSection("Empty");
  EXPECT_EQ(Ini.GetText(),
            "[General]\r\nLogic=1\r\n\r\n"
            "[Event1]\r\nID=Countdown\r\nConfig=TIME=0:10:00;\r\n\r\n"
            "[Empty]\r\n\r\n");
  EXPECT_EQ(TIniFile().GetText(), "");
}

TEST(IniFileWrite, UpdatesInPlaceAndAppendsWhatIsMissing) {
  TIniFile Ini(
      "; dropped\r\n[general]\r\nfoo=old\r\nalwaysontop=0\r\nloose\r\n"
      "[Custom]\r\nKeep=me\r\n[General]\r\nAlwaysOnTop=second\r\n");
  // The key takes the spelling of the caller, so alwaysontop turns into AlwaysOnTop, but the
  // section header keeps its old spelling [general]. The later [General] has the same key and must
  // stay untouched.
  Ini.WriteString("General", "AlwaysOnTop", "1");   // first section of that name, at its place
  Ini.WriteString("General", "HideTrayIcon", "0");  // appended to that section
  Ini.WriteString("Positions", "MainPosX", "-1");   // new section at the end
  EXPECT_EQ(Ini.GetText(),
            "[general]\r\nfoo=old\r\nAlwaysOnTop=1\r\nloose\r\nHideTrayIcon=0\r\n\r\n"
            "[Custom]\r\nKeep=me\r\n\r\n"
            "[General]\r\nAlwaysOnTop=second\r\n\r\n"
            "[Positions]\r\nMainPosX=-1\r\n\r\n");
}

// Each refused text would change the structure when loaded again. The value "one\r\n[b]" would
// open a section b, and the key "k=ey" with value "v" would come back as key "k" with value
// "ey=v", since lines split at the first =. A lone CR counts too, because the reader ends lines
// there. A refusal must leave the document as it was, which the last comparison checks.
TEST(IniFileWrite, TextThatCouldNotBeReadBackIsRefused) {
  TIniFile Ini("[a]\r\nx=1\r\n");
  const std::string Before = Ini.GetText();
  EXPECT_THROW(Ini.WriteString("a", "x", "one\r\n[b]"), Exception);
  EXPECT_THROW(Ini.WriteString("a", "x", "lf\nonly"), Exception);
  EXPECT_THROW(Ini.WriteString("a", "k=ey", "v"), Exception);
  EXPECT_THROW(Ini.WriteString("a\n", "k", "v"), Exception);
  EXPECT_THROW(Ini.AppendSection("x\ry"), Exception);
  EXPECT_EQ(Ini.GetText(), Before);
}

TEST(IniFileFiles, SavesWithTheGivenModeAndLoadsBack) {
  TTempDir Dir;
  const fs::path Path = Dir.Path / "korvane.ini";
  WriteFile(Path, "old");
  // The old file starts with every permission set, so a result of 0600 proves that the mode comes
  // from the call and is not carried over from the replaced file.
  fs::permissions(Path, fs::perms::all);
  TIniFile Ini("\xEF\xBB\xBF[General]\nAlwaysOnTop=1\n");
  // With the umask cleared, the process cannot strip bits on its own, so the mode seen below is
  // the one SaveToFile set. The umask is process-wide and is put back right after the save.
  mode_t OldMask = umask(0);
  Ini.SaveToFile(Path.string(), 0600);
  umask(OldMask);

  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0600u);
  // The text is written from the parsed document, not copied from the input: the byte-order mark
  // is gone, LF has become CR LF, and an empty line closes the section.
  EXPECT_EQ(ReadFile(Path), "[General]\r\nAlwaysOnTop=1\r\n\r\n");

  TIniFile Back;
  Back.LoadFromFile(Path.string());
  EXPECT_EQ(Back.GetText(), Ini.GetText());
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), 1);
}

TEST(IniFileFiles, FailuresNameTheFileAndTheCause) {
  TTempDir Dir;
  const fs::path Missing = Dir.Path / "missing.ini";
  try {
    TIniFile().LoadFromFile(Missing.string());
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              "Cannot open file \"" + Missing.string() + "\". No such file or directory");
  }
  // On Linux a folder can be opened for reading and fails only at the read, so a successful open
  // alone must not count as a loaded file.
  EXPECT_THROW(TIniFile().LoadFromFile(Dir.Path.string()), Exception);  // a folder

  // A folder that cannot hold the file: its place is taken by a regular file.
  WriteFile(Dir.Path / "notafolder", "x");
  // A regular file in the middle of the path fails with "Not a directory" for any user, whereas a
  // folder without write permission would not stop root.
  const fs::path Inside = Dir.Path / "notafolder" / "korvane.ini";
  try {
    TIniFile("[a]\r\n").SaveToFile(Inside.string(), 0600);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Cannot create file \"" + Inside.string() + "\". Not a directory");
  }
}

TEST(IniFileFiles, AFailedWriteLeavesTheOldFileByteForByte) {
  TTempDir Dir;
  const fs::path Path = Dir.Path / "korvane.ini";
  const std::string Old = "[General]\r\nAlwaysOnTop=1\r\n\r\n";
  WriteFile(Path, Old);

  // A disk that fills up after the temporary file exists: writes beyond 8 bytes fail.
  TIniFile Big;
  Big.WriteString("General", "Long", std::string(4096, 'x'));
  struct rlimit OldLimit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &OldLimit), 0);
  // Going past the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with EFBIG instead, whose text "File too large" is looked for below.
  auto OldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit Small = OldLimit;
  // Only the soft limit is lowered, so the old value can be restored without privileges. The
  // document is over 4096 bytes long and is bound to hit the limit of 8.
  Small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Raised = false;
  try {
    Big.SaveToFile(Path.string(), 0600);
  } catch (const Exception& E) {
    Raised = std::string(E.what()).find("File too large") != std::string::npos;
  }
  // The limit covers the whole process, so it is lifted before the checks; otherwise test output
  // sent to a file could fail as well. For the same reason the error is just noted in Raised
  // inside the handler.
  setrlimit(RLIMIT_FSIZE, &OldLimit);
  signal(SIGXFSZ, OldSignal);

  EXPECT_TRUE(Raised);
  EXPECT_EQ(ReadFile(Path), Old);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), 1);
}

TEST(IniFileFiles, WriteFileAtomicallyReplacesWholeFilesOnly) {
  TTempDir Dir;
  const fs::path Path = Dir.Path / "entry.desktop";
  WriteFileAtomically(Path.string(), "first, and longer\n", 0755);
  // The second text has 7 bytes against 18 in the first, so overwriting in place without
  // truncation would leave 11 old bytes at the end. The mode must also follow the second call,
  // from 0755 to 0644.
  WriteFileAtomically(Path.string(), "second\n", 0644);
  EXPECT_EQ(ReadFile(Path), "second\n");
  EXPECT_EQ(fs::status(Path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
}

TEST(IniFileFiles, AWriteThroughALinkReplacesItsTargetAndKeepsTheLink) {
  struct TCase {
    const char* Name;
    std::string LinkText;  // from the folder cfg; "@" stands for the test folder
    const char* Target;    // where the data lands, from the test folder
    bool TargetExists;
  };
  const TCase Cases[] = {
      {"relative", "../real/korvane.ini", "real/korvane.ini", true},
      {"absolute", "@/real/korvane.ini", "real/korvane.ini", true},
      {"a chain of two", "chain", "real/korvane.ini", true},
      // A link to nothing creates the file it names, as writing through it would.
      {"to a missing file", "../real/new.ini", "real/new.ini", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    fs::create_directories(Dir.Path / "cfg");
    fs::create_directories(Dir.Path / "real");
    std::string LinkText = C.LinkText;
    if (LinkText.front() == '@')
      LinkText = Dir.Path.string() + LinkText.substr(1);
    // This link exists in every case, though just the "chain" case goes through it:
    // cfg/korvane.ini leads to cfg/chain, which leads to real/korvane.ini. It is why cfg must hold
    // two entries at the end.
    fs::create_symlink("../real/korvane.ini", Dir.Path / "cfg" / "chain");
    if (C.TargetExists)
      WriteFile(Dir.Path / C.Target, "old");
    const fs::path Link = Dir.Path / "cfg" / "korvane.ini";
    fs::create_symlink(LinkText, Link);

    TIniFile("[a]\r\nx=1\r\n").SaveToFile(Link.string(), 0600);

    EXPECT_TRUE(fs::is_symlink(Link));
    // Comparing the stored link text, not merely the link's existence, shows that the link was not
    // replaced by a new one with a resolved path.
    EXPECT_EQ(fs::read_symlink(Link).string(), LinkText);
    EXPECT_EQ(ReadFile(Dir.Path / C.Target), "[a]\r\nx=1\r\n\r\n");
    EXPECT_EQ(fs::status(Dir.Path / C.Target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // No temporary left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path / "cfg"), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path / "real"), fs::directory_iterator()),
              1);
  }
}

TEST(IniFileFiles, ALinkThatCannotBeFollowedIsLeftAsItIs) {
  TTempDir Dir;
  const fs::path Loop = Dir.Path / "loop.ini";
  // The link names itself, so resolving it never ends at a file. The second link fails
  // differently: the folder its target should lie in does not exist, so no file can be created
  // there.
  fs::create_symlink("loop.ini", Loop);
  const fs::path Nowhere = Dir.Path / "nowhere.ini";
  fs::create_symlink("missing/folder/x.ini", Nowhere);
  for (const fs::path& Link : {Loop, Nowhere}) {
    SCOPED_TRACE(Link.string());
    try {
      WriteFileAtomically(Link.string(), "data", 0600);
      FAIL() << "no error";
    } catch (const Exception& E) {
      // A search with rfind from position 0 tests for a prefix. The message must name the link the
      // caller passed, while the cause after it differs between the two links and is left open.
      EXPECT_EQ(E.Message().rfind("Cannot create file \"" + Link.string() + "\". ", 0), 0u)
          << E.Message();
    }
    EXPECT_TRUE(fs::is_symlink(Link));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), 2);
}

TEST(IniFileFiles, OnlyOurOwnStaleTemporariesAreRemoved) {
  TTempDir Dir;
  timespec Start{};
  clock_gettime(CLOCK_REALTIME, &Start);
  // Written before the start unless said otherwise.
  auto Put = [&](const std::string& Name, long AgeSeconds = 3600) {
    WriteFile(Dir.Path / Name, "partial");
    // The times are set after the content, because writing would move the modification time to
    // now. A negative age gives a time after Start: -3600 means one hour later.
    const timespec Times[2] = {{Start.tv_sec - AgeSeconds, 0}, {Start.tv_sec - AgeSeconds, 0}};
    utimensat(AT_FDCWD, (Dir.Path / Name).c_str(), Times, AT_SYMLINK_NOFOLLOW);
  };
  const char* Removed[] = {".korvane.ini.AbC123", ".korvane.ini.000000"};
  for (const char* Name : Removed)
    Put(Name);
  const char* Kept[] = {
      ".other.ini.AbC123",      // another file's
      ".korvane.ini.AbC12",     // five characters
      ".korvane.ini.AbC1234",   // seven
      ".korvane.ini.AbC-12",    // not of mkostemp's alphabet
      "korvane.ini.AbC123",     // no leading dot
      ".korvane.ini.XyZ789.x",  // something after it
      "korvane.ini",
  };
  for (const char* Name : Kept)
    Put(Name);
  Put(".korvane.ini.NeW123", -3600);  // newer than the start
  fs::create_directories(Dir.Path / ".korvane.ini.Folder");
  fs::create_symlink("korvane.ini", Dir.Path / ".korvane.ini.Link12");
  // One that a writer is filling right now.
  Put(".korvane.ini.Busy12");
  // The file matches in name and age, so the lock alone sets it apart from the removed ones. A
  // flock lock belongs to the open file description, so it also holds against another open within
  // this same process.
  const int Busy = open((Dir.Path / ".korvane.ini.Busy12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(Busy, LOCK_EX), 0);

  // The callback decides by the name of the file a temporary was made for, without the leading dot
  // and the six-character ending: ".korvane.ini.AbC123" is asked about as "korvane.ini".
  const int Count = RemoveStaleTemporaries(
      Dir.Path.string(), [](std::string_view Name) { return Name == "korvane.ini"; }, Start);
  close(Busy);

  EXPECT_EQ(Count, 2);
  for (const char* Name : Removed)
    EXPECT_FALSE(fs::exists(Dir.Path / Name)) << Name;
  for (const char* Name : Kept)
    EXPECT_TRUE(fs::exists(Dir.Path / Name)) << Name;
  // symlink_status looks at the link itself. Following it would report on korvane.ini, which
  // exists whether or not the link was removed.
  for (const char* Name :
       {".korvane.ini.NeW123", ".korvane.ini.Folder", ".korvane.ini.Busy12", ".korvane.ini.Link12"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(Dir.Path / Name))) << Name;
  EXPECT_EQ(RemoveStaleTemporaries((Dir.Path / "missing").string(),
                                   [](std::string_view) { return true; }, Start),
            0);
}

TEST(IniFileRead, ALargeFileIsRefusedWithoutReadingItWhole) {
  TTempDir Dir;
  const fs::path Path = Dir.Path / "big.kvp";
  WriteFile(Path, "[a]\r\nx=" + std::string(200000, 'y') + "\r\n");
  // The file has 200009 bytes: 7 before the value, 200000 in it and 2 for the line end. The limit
  // is inclusive, so 200008 is refused and 200009 loads in full.
  const auto Size = static_cast<std::size_t>(fs::file_size(Path));
  try {
    TIniFile().LoadFromFile(Path.string(), Size - 1);
    FAIL() << "no error";
  } catch (const EFileTooLarge& E) {
    EXPECT_EQ(E.Message(), "Cannot open file \"" + Path.string() + "\". It holds more than " +
                               std::to_string(Size - 1) + " bytes");
  }
  TIniFile Exact;
  Exact.LoadFromFile(Path.string(), Size);
  EXPECT_EQ(Exact.ReadString("a", "x", "").size(), 200000u);
}

TEST(IniFileWrite, ManySectionsAreFoundByNameAsTheFirstOfTheirName) {
  // Written by name, each lookup finds its section at once; the first of a name still wins.
  TIniFile Ini;
  for (int I = 0; I < 50000; ++I)
    Ini.WriteString("Event" + std::to_string(I), "ID", std::to_string(I));
  Ini.AppendSection("event7").WriteString("ID", "second");
  // This must reach the section at index 7 and not the event7 appended last, so appending a
  // duplicate may not redirect the lookup by name.
  Ini.WriteString("EVENT7", "Config", "c");
  EXPECT_EQ(Ini.GetSections().size(), 50001u);
  EXPECT_EQ(Ini.ReadString("event49999", "id", ""), "49999");
  EXPECT_EQ(Ini.GetSections()[7].ReadString("Config", ""), "c");
  EXPECT_EQ(Ini.GetSections().back().ReadString("Config", "none"), "none");
  Ini.Clear();
  EXPECT_FALSE(Ini.SectionExists("Event1"));
  // New text after a Clear must be looked up afresh. The name b now belongs to the empty first
  // section, so the key is added there and the k=1 under [B] stays.
  Ini.SetText("[b]\r\n[B]\r\nk=1\r\n");
  Ini.WriteString("b", "k", "2");
  EXPECT_EQ(Ini.GetText(), "[b]\r\nk=2\r\n\r\n[B]\r\nk=1\r\n\r\n");
}
