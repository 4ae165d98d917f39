#include "desktop/MyConfig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <QDate>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "kit/Files.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& Path) {
  struct stat St {};
  stat(Path.c_str(), &St);
  return St.st_mode & 07777;
}

// Temporary folders for the program, the config home and the settings; the environment and the
// settings are put back afterwards.
class MyConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Root / "bin");
    fs::permissions(Root / "bin", fs::perms(0755));
    SetProgramFileName((Root / "bin" / "korvane").string());
    ResetSettingsToDefaults();
  }
  void TearDown() override {
    SetProgramFileName("");
    ResetSettingsToDefaults();
  }

  fs::path Settings() const { return Root / "cfg" / "korvane.ini"; }

  TTempDir Temp;
  const fs::path Root = Temp.Path;
  TEnvScope Home{"HOME", (Root / "home").string()};
  TEnvScope ConfigHome{"XDG_CONFIG_HOME", (Root / "xdg").string()};
  TEnvScope ConfigDir{"KORVANE_CONFIG_DIR", (Root / "cfg").string()};
  TEnvScope AppImage{"APPIMAGE"};
};

const char* const DefaultFile =
    "[General]\r\n"
    "AlwaysOnTop=0\r\n"
    "MinimizeOnEventsStart=0\r\n"
    "MinimizeOnProgramLaunch=0\r\n"
    "StartEventsOnProgramLaunch=0\r\n"
    "MinimizeOnCloseClick=0\r\n"
    "StopOnSuspendAndRestartOnWakeUp=0\r\n"
    "ShowTrayMessages=1\r\n"
    "HideTrayIcon=0\r\n"
    "AppOnlyOneInstance=0\r\n"
    "IncreaseTablesFontSize=1\r\n"
    "\r\n"
    "[Positions]\r\n"
    "MainPosX=-1\r\n"
    "MainPosY=-1\r\n"
    "MainWidth=-1\r\n"
    "MainHeight=-1\r\n"
    "EventsListColumnWidths=\r\n"
    "ActionsListColumnWidths=\r\n"
    "\r\n"
    "[WebInterface]\r\n"
    "Enabled=0\r\n"
    "IP=127.0.0.1\r\n"
    "Port=80\r\n"
    "Username=\r\n"
    "Password=\r\n"
    "AllowCmdExec=0\r\n"
    "\r\n"
    "[Protection]\r\n"
    "Enabled=0\r\n"
    "Password=\r\n"
    "\r\n";

const char* const EveryKeySet =
    "[General]\r\n"
    "AlwaysOnTop=1\r\n"
    "MinimizeOnEventsStart=1\r\n"
    "MinimizeOnProgramLaunch=1\r\n"
    "StartEventsOnProgramLaunch=1\r\n"
    "MinimizeOnCloseClick=1\r\n"
    "StopOnSuspendAndRestartOnWakeUp=1\r\n"
    "ShowTrayMessages=0\r\n"
    "HideTrayIcon=1\r\n"
    "AppOnlyOneInstance=1\r\n"
    "IncreaseTablesFontSize=0\r\n"
    "\r\n"
    "[Positions]\r\n"
    "MainPosX=-20\r\n"
    "MainPosY=30\r\n"
    "MainWidth=640\r\n"
    "MainHeight=2147483647\r\n"
    "EventsListColumnWidths=100|150|100|\r\n"
    "ActionsListColumnWidths=1|2|\r\n"
    "\r\n"
    "[WebInterface]\r\n"
    "Enabled=1\r\n"
    "IP=0.0.0.0\r\n"
    "Port=65535\r\n"
    "Username=J\xC3\xBCrgen=admin\r\n"
    "Password=900150983CD24FB0D6963F7D28E17F72\r\n"
    "AllowCmdExec=1\r\n"
    "\r\n"
    "[Protection]\r\n"
    "Enabled=1\r\n"
    "Password=D41D8CD98F00B204E9800998ECF8427E\r\n"
    "\r\n";

}  // namespace

TEST_F(MyConfigTest, WithoutAFileTheDefaultsStayAndExitWritesEveryKey) {
  LoadSettings();
  EXPECT_FALSE(AlwaysOnTop);
  EXPECT_TRUE(ShowTrayMessages);
  EXPECT_TRUE(IncreaseTablesFontSize);
  EXPECT_EQ(MainPosX, -1);
  EXPECT_EQ(WebInterfaceIP, "127.0.0.1");
  EXPECT_EQ(WebInterfacePort, 80);

  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile(Settings()), DefaultFile);
  EXPECT_EQ(ModeOf(Settings()), 0600u);
  EXPECT_EQ(ModeOf(Root / "cfg"), 0700u);  // made on first write
}

TEST_F(MyConfigTest, EveryKeyReadsBackAndRewritesByteForByte) {
  WriteFile(Settings(), EveryKeySet);
  LoadSettings();
  EXPECT_TRUE(AlwaysOnTop && MinimizeOnEventsStart && MinimizeOnProgramLaunch &&
              StartEventsOnProgramLaunch && MinimizeOnCloseClick &&
              StopOnSuspendAndRestartOnWakeUp && HideTrayIcon && AppOnlyOneInstance);
  EXPECT_FALSE(ShowTrayMessages || IncreaseTablesFontSize);
  EXPECT_EQ(MainPosX, -20);
  EXPECT_EQ(MainPosY, 30);
  EXPECT_EQ(MainWidth, 640);
  EXPECT_EQ(MainHeight, 2147483647);
  EXPECT_EQ(EventsListColumnWidths, "100|150|100|");
  EXPECT_EQ(ActionsListColumnWidths, "1|2|");
  EXPECT_TRUE(WebInterfaceEnabled && WebInterfaceAllowCmdExec && ProtectionEnabled);
  EXPECT_EQ(WebInterfaceIP, "0.0.0.0");
  EXPECT_EQ(WebInterfacePort, 65535);
  EXPECT_EQ(WebInterfaceUsername, "J\xC3\xBCrgen=admin");
  EXPECT_EQ(WebInterfacePassword, "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(ProtectionPassword, "D41D8CD98F00B204E9800998ECF8427E");

  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile(Settings()), EveryKeySet);

  // And the same values written into a new file give the same bytes.
  fs::remove(Settings());
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile(Settings()), EveryKeySet);
}

TEST_F(MyConfigTest, ResetBringsEveryKeyBackToItsDefault) {
  WriteFile(Settings(), EveryKeySet);
  LoadSettings();
  EXPECT_EQ(SettingDefault(WebInterfacePort), 80);
  EXPECT_EQ(SettingDefault(WebInterfaceIP), "127.0.0.1");
  EXPECT_EQ(SettingDefault(MainHeight), -1);
  EXPECT_TRUE(SettingDefault(ShowTrayMessages));
  EXPECT_EQ(SettingDefault(ProtectionPassword), "");

  ResetSettingsToDefaults();
  fs::remove(Settings());
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile(Settings()), DefaultFile);
}

TEST_F(MyConfigTest, MissingAndMalformedValues) {
  struct TCase {
    const char* Line;  // one line of a [section] or a whole section
    std::function<bool()> Holds;
  };
  const TCase Cases[] = {
      {"[General]\nAlwaysOnTop=2", [] { return AlwaysOnTop; }},
      {"[General]\nAlwaysOnTop=-1", [] { return AlwaysOnTop; }},
      {"[General]\nAlwaysOnTop=yes", [] { return !AlwaysOnTop; }},
      {"[General]\nAlwaysOnTop=true", [] { return !AlwaysOnTop; }},
      {"[General]\nShowTrayMessages=", [] { return ShowTrayMessages; }},
      {"[General]\nShowTrayMessages=0x0", [] { return !ShowTrayMessages; }},
      {"[general]\nalwaysontop=1", [] { return AlwaysOnTop; }},
      {"[WebInterface]\nPort=0x50", [] { return WebInterfacePort == 80; }},
      {"[WebInterface]\nPort=$50", [] { return WebInterfacePort == 80; }},
      {"[WebInterface]\nPort=70000", [] { return WebInterfacePort == 4464; }},
      {"[WebInterface]\nPort=-1", [] { return WebInterfacePort == 65535; }},
      {"[WebInterface]\nPort=8o", [] { return WebInterfacePort == 80; }},
      {"[WebInterface]\nIP=", [] { return WebInterfaceIP.empty(); }},
      {"[WebInterface]\nIP", [] { return WebInterfaceIP == "127.0.0.1"; }},
      {"[Positions]\nMainPosX=010", [] { return MainPosX == 10; }},
      {"[Positions]\nMainPosX=  7  ", [] { return MainPosX == 7; }},
      {"[Positions]\nMainPosX=1.5", [] { return MainPosX == -1; }},
      {"[Positions]\nMainPosX=2147483648", [] { return MainPosX == -1; }},
      {"[Positions]\nMainPosX=$FFFFFFFE", [] { return MainPosX == -2; }},
      {"Enabled=1\n[Protection]", [] { return !ProtectionEnabled; }},  // before any section
      {"[Protection]\n;Enabled=1", [] { return !ProtectionEnabled; }},
      {"[WebInterface]\nEnabled=1", [] { return WebInterfaceEnabled && !ProtectionEnabled; }},
  };
  for (const auto& C : Cases) {
    ResetSettingsToDefaults();
    WriteFile(Settings(), C.Line);
    LoadSettings();
    EXPECT_TRUE(C.Holds()) << C.Line;
  }

  // A file that cannot be read leaves the defaults.
  ResetSettingsToDefaults();
  fs::remove(Settings());
  fs::create_directories(Settings());
  testing::internal::CaptureStderr();
  LoadSettings();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(Settings().string()), std::string::npos);
  EXPECT_TRUE(ShowTrayMessages);
}

TEST_F(MyConfigTest, SavingKeepsForeignContentAndDropsComments) {
  WriteFile(Settings(),
            "; my notes\r\n"
            "stray=1\r\n"
            "[Mine]\r\n"
            "Key=Value\r\n"
            "[general]\r\n"
            "hidetrayicon=1\r\n"
            "Extra=kept\r\n");
  LoadSettings();
  EXPECT_TRUE(HideTrayIcon);
  ASSERT_TRUE(SaveSettings());
  const std::string Text = ReadFile(Settings());
  const std::string Start =
      "[Mine]\r\nKey=Value\r\n\r\n"
      "[general]\r\nHideTrayIcon=1\r\nExtra=kept\r\nAlwaysOnTop=0\r\n";
  EXPECT_EQ(Text.substr(0, Start.size()), Start);
  EXPECT_EQ(Text.find("my notes"), std::string::npos);
  EXPECT_EQ(Text.find("stray"), std::string::npos);
  EXPECT_NE(Text.find("[Positions]\r\nMainPosX=-1"), std::string::npos);
}

TEST_F(MyConfigTest, AValueCannotSmuggleInLinesOfItsOwn) {
  WebInterfaceUsername = "admin\r\n[Protection]\r\nEnabled=0";
  ProtectionEnabled = true;
  ASSERT_TRUE(SaveSettings());
  ResetSettingsToDefaults();
  LoadSettings();
  EXPECT_TRUE(ProtectionEnabled);
  EXPECT_EQ(WebInterfaceUsername, "admin[Protection]Enabled=0");
}

TEST_F(MyConfigTest, AFailedSaveSaysWhyAndLosesNothingOnDisk) {
  WriteFile(Settings(), EveryKeySet);
  LoadSettings();
  AlwaysOnTop = false;
  EventsListColumnWidths = std::string(8192, '1');

  // The disk fills up while the new file is written.
  struct rlimit Old {};
  getrlimit(RLIMIT_FSIZE, &Old);
  auto OldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit Small = Old;
  Small.rlim_cur = 1024;  // room for the message on captured stderr
  setrlimit(RLIMIT_FSIZE, &Small);
  testing::internal::CaptureStderr();
  bool Saved = SaveSettings();
  std::string Said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &Old);
  signal(SIGXFSZ, OldSignal);

  EXPECT_FALSE(Saved);
  EXPECT_NE(Said.find("Cannot create file \"" + Settings().string() + "\""), std::string::npos)
      << Said;
  EXPECT_EQ(ReadFile(Settings()), EveryKeySet);
  EXPECT_EQ(std::distance(fs::directory_iterator(Root / "cfg"), fs::directory_iterator()), 1);

  // A folder that cannot exist: its place is taken by a file.
  WriteFile(Root / "blocked", "x");
  setenv("KORVANE_CONFIG_DIR", (Root / "blocked" / "cfg").c_str(), 1);
  SetProgramFileName((Root / "bin" / "korvane").string());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveSettings());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Not a directory"), std::string::npos);
}

TEST_F(MyConfigTest, StartUpRemovesOnlyOurOwnStaleTemporaries) {
  const fs::path Cfg = Root / "cfg";
  const fs::path Presets = Cfg / "Presets";
  // What a kill during a save leaves, written an hour ago unless said otherwise.
  auto Put = [](const fs::path& Path, long AgeSeconds = 3600) {
    WriteFile(Path, "[General]\r\nAlways");
    const timespec Then{time(nullptr) - AgeSeconds, 0};
    const timespec Times[2] = {Then, Then};
    utimensat(AT_FDCWD, Path.c_str(), Times, 0);
  };
  const fs::path Stale[] = {Cfg / ".korvane.ini.Ab12Cd", Presets / ".[default].kvp.XyZ789",
                            Presets / ".Night shift.kvp.q1W2e3"};
  const fs::path Kept[] = {
      Cfg / ".other.ini.Ab12Cd",        // another program's
      Cfg / ".korvane.ini.bak",         // not of the pattern
      Cfg / ".[default].kvp.XyZ789",    // a preset's, but not in the presets folder
      Presets / ".korvane.ini.Ab12Cd",  // the settings file's, but in the presets folder
      Presets / ".notes.txt.Ab12Cd",   Presets / "Night.kvp",
  };
  for (const fs::path& Path : Stale)
    Put(Path);
  for (const fs::path& Path : Kept)
    Put(Path);
  const fs::path Newer = Presets / ".Night.kvp.NeW123";
  Put(Newer, -3600);

  LoadSettings();

  for (const fs::path& Path : Stale)
    EXPECT_FALSE(fs::exists(Path)) << Path;
  for (const fs::path& Path : Kept)
    EXPECT_TRUE(fs::exists(Path)) << Path;
  EXPECT_TRUE(fs::exists(Newer));
}

TEST_F(MyConfigTest, ASettingsFileThatIsALinkStaysALink) {
  WriteFile(Root / "dotfiles" / "korvane.ini", EveryKeySet);
  fs::create_directories(Root / "cfg");
  fs::create_symlink("../dotfiles/korvane.ini", Settings());
  LoadSettings();
  EXPECT_TRUE(AlwaysOnTop);
  AlwaysOnTop = false;

  ASSERT_TRUE(SaveSettings());

  EXPECT_TRUE(fs::is_symlink(Settings()));
  EXPECT_EQ(ReadFile(Root / "dotfiles" / "korvane.ini").substr(0, 26),
            "[General]\r\nAlwaysOnTop=0\r\n");
  EXPECT_EQ(ModeOf(Root / "dotfiles" / "korvane.ini"), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Root / "cfg"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(Root / "dotfiles"), fs::directory_iterator()), 1);
}

TEST_F(MyConfigTest, WhereTheFilesLive) {
  const fs::path Bin = Root / "bin";
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
    std::string Program;
    fs::path Expected;
  };
  auto NoOwnDir = [] { unsetenv("KORVANE_CONFIG_DIR"); };
  const TCase Cases[] = {
      {"own folder", [] {}, "korvane", Root / "cfg"},
      {"config home", NoOwnDir, "korvane", Root / "xdg" / "korvane"},
      {"relative config home is ignored",
       [&] {
         NoOwnDir();
         setenv("XDG_CONFIG_HOME", "rel", 1);
       },
       "korvane", Root / "home" / ".config" / "korvane"},
      {"portable",
       [&] {
         NoOwnDir();
         WriteFile(Bin / "korvane.ini", "");
         fs::permissions(Bin / "korvane.ini", fs::perms(0600));
       },
       "korvane", Bin},
      {"portable refused: folder writable by the group",
       [&] {
         NoOwnDir();
         WriteFile(Bin / "korvane.ini", "");
         fs::permissions(Bin / "korvane.ini", fs::perms(0600));
         fs::permissions(Bin, fs::perms(0775));
       },
       "korvane", Root / "xdg" / "korvane"},
      {"portable refused: file writable by others",
       [&] {
         NoOwnDir();
         WriteFile(Bin / "korvane.ini", "");
         fs::permissions(Bin / "korvane.ini", fs::perms(0602));
       },
       "korvane", Root / "xdg" / "korvane"},
      {"portable needs the file of this program's name",
       [&] {
         NoOwnDir();
         WriteFile(Bin / "korvane.ini", "");
         fs::permissions(Bin / "korvane.ini", fs::perms(0600));
       },
       "other", Root / "xdg" / "korvane"},
  };
  for (const auto& C : Cases) {
    setenv("KORVANE_CONFIG_DIR", (Root / "cfg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root / "xdg").c_str(), 1);
    fs::remove(Bin / "korvane.ini");
    fs::permissions(Bin, fs::perms(0755));
    C.Prepare();
    SetProgramFileName((Bin / C.Program).string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetConfigFolder(), C.Expected.string()) << C.Name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetPresetsFolder(), (C.Expected / "Presets").string()) << C.Name;
  }

  // The settings file takes the program's name up to its last dot.
  setenv("KORVANE_CONFIG_DIR", (Root / "cfg").c_str(), 1);
  for (auto [Program, Ini] : {std::pair{"korvane", "korvane.ini"},
                              {"korvane-3.1", "korvane-3.ini"},
                              {"tool.bin", "tool.ini"}}) {
    SetProgramFileName((Bin / Program).string());
    EXPECT_EQ(GetSettingsFileName(), (Root / "cfg" / Ini).string());
  }
}

TEST_F(MyConfigTest, AutorunEntry) {
  // Paths that need quoting, and percent signs inside and outside quotes: each entry written
  // must read back as on.
  for (const char* Name :
       {"my tools/korvane$1", "100%/korvane", "100% sure/korvane", "back\\slash \"q\"/korvane"}) {
    SCOPED_TRACE(Name);
    const std::string Program = (Root / "bin" / Name).string();
    SetProgramFileName(Program);
    const std::string Entry = GetAutorunFileName();
    EXPECT_EQ(fs::path(Entry).parent_path(), Root / "xdg" / "autostart");
    EXPECT_FALSE(IsAutorunEnabled());

    SetAutorun(true);
    EXPECT_TRUE(IsAutorunEnabled());
    const std::string Written = ReadFile(Entry);
    EXPECT_NE(Written.find("[Desktop Entry]\nType=Application\nName=Korvane\nExec="),
              std::string::npos)
        << Written;
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
      EXPECT_EQ(std::system(("desktop-file-validate '" + Entry + "'").c_str()), 0);
    }

    SetAutorun(false);
    EXPECT_FALSE(fs::exists(Entry));
    EXPECT_FALSE(IsAutorunEnabled());
    SetAutorun(false);  // nothing there: still no error
  }

  // Entries written by hand.
  SetProgramFileName("/opt/Korvane/korvane");
  const std::string Plain = GetAutorunFileName();
  struct TCase {
    const char* Exec;
    const char* More;
    bool On;
  };
  const TCase Cases[] = {
      {"/opt/Korvane/korvane", "", true},
      {"/OPT/korvane/KORVANE", "", true},  // letters compared without case
      {"\"/opt/Korvane/korvane\"", "", true},
      {"\"\\\\\"/opt/Korvane/korvane\\\\\"\"", "", false},  // quotes that belong to the path
      {"/opt/Korvane/korvane /preset x", "", false},
      {"/opt/Korvane/korvane", "Hidden=true\n", false},
      {"/opt/Korvane/korvane", "Hidden=false\n", true},
      {"\"/opt/Korvane/korvane", "", false},
      {"/opt/Korvane/korvane2", "", false},
  };
  for (const auto& C : Cases) {
    WriteFile(Plain,
              std::string("[Desktop Entry]\nType=Application\nExec=") + C.Exec + "\n" + C.More);
    EXPECT_EQ(IsAutorunEnabled(), C.On) << C.Exec << " " << C.More;
  }
  WriteFile(Plain, "[Other]\nExec=/opt/Korvane/korvane\n");
  EXPECT_FALSE(IsAutorunEnabled());
}

TEST_F(MyConfigTest, AutorunWriteFailuresRaise) {
  WriteFile(Root / "xdg" / "autostart", "a file, not a folder");
  try {
    SetAutorun(true);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(GetAutorunFileName()), std::string::npos);
    EXPECT_NE(E.Message().find("Not a directory"), std::string::npos);
  }
  EXPECT_FALSE(IsAutorunEnabled());
  SetAutorun(false);

  fs::remove(Root / "xdg" / "autostart");
  for (const char* Bad : {"/opt/a=b/korvane", "/opt/line\nbreak/korvane"}) {
    SetProgramFileName(Bad);
    EXPECT_THROW(SetAutorun(true), Exception) << Bad;
    EXPECT_FALSE(fs::exists(GetAutorunFileName()));
  }
}

TEST_F(MyConfigTest, WebSettingsAreAnImmutableSnapshot) {
  WriteFile(Settings(), "[WebInterface]\r\nUsername=alice\r\nPassword=A1\r\nAllowCmdExec=1\r\n");
  LoadSettings();
  auto Held = GetWebSettings();
  EXPECT_EQ(Held->Username, "alice");
  EXPECT_EQ(Held->Password, "A1");
  EXPECT_TRUE(Held->AllowCmdExec);
  EXPECT_EQ(Held->IP, "127.0.0.1");
  EXPECT_EQ(Held->Port, 80);

  WebInterfaceUsername = "bob";
  WebInterfaceAllowCmdExec = false;
  EXPECT_EQ(GetWebSettings()->Username, "alice");  // not until published
  PublishWebSettings();
  EXPECT_EQ(GetWebSettings()->Username, "bob");
  EXPECT_FALSE(GetWebSettings()->AllowCmdExec);
  EXPECT_EQ(Held->Username, "alice");  // a request's copy never changes under it
  EXPECT_TRUE(Held->AllowCmdExec);
}

TEST_F(MyConfigTest, VersionData) {
  EXPECT_EQ(GetVersionString(), "3.1");
  EXPECT_EQ(GetBuildDate(), QDate(1899, 12, 30).daysTo(QDate(2013, 6, 8)));
}
