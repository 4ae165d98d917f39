// The File Size Limit event on the fake loop with virtual time, watching real files in a
// temporary folder.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/MyKvEventsFile.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t Period = 5000;
constexpr std::int64_t KB = 1024;
constexpr std::int64_t GB = 1024 * 1024 * 1024;

struct FileSizeEvent : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  TTempDir Temp;
  const fs::path Dir = Temp.Path;
  int Changes = 0;

  FileSizeEvent() { Editors.Add("FileSizeLimit"); }

  std::string PathOf(const char* Name) const { return (Dir / Name).string(); }
  // Makes the file exactly Bytes long (sparse, so large sizes cost no disk).
  void SetSize(const std::string& Path, std::int64_t Bytes) {
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::ftruncate(Fd, Bytes), 0);
    ::close(Fd);
  }
  std::unique_ptr<TKvEventFileSizeLimit> Make(const std::string& Settings) {
    auto E = std::make_unique<TKvEventFileSizeLimit>(Ctx);
    E->SetConfigString(Settings);
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  std::string Settings(const std::string& Path, std::int64_t Size, int Unit) {
    TKvEventFileSizeLimit E(Ctx);
    E.FileName = Path;
    E.Size = Size;
    E.SizeType = static_cast<TKvFileSizeType>(Unit);
    return E.GetConfigString();
  }
  void Tick() { F.Loop.advance(Period); }
};

TEST(FileSizeUnits, Conversions) {
  struct TRow {
    int Unit;
    std::int64_t Value;
    std::int64_t ToBytes;
    std::int64_t FromBytes;
  };
  const TRow Rows[] = {
      {stBytes, 100, 100, 100},
      {stKB, 100, 102400, 0},
      {stKB, 102399, 104856576, 99},
      {stMB, 3, 3 * 1048576, 0},
      {stMB, 1048576, 1099511627776, 1},
      {stGB, 1, GB, 0},
      {stGB, 4 * GB + 100, (4 * GB + 100) * GB, 4},
      {stGB, 8 * GB, INT64_MAX, 8},  // the product saturates instead of wrapping
      {stGB, 2147483647, 2147483647 * GB, 1},
      // 0 and less come back unchanged, whatever the unit.
      {stGB, 0, 0, 0},
      {stKB, -1, -1, -1},
      {7, 0, 0, 0},
      {255, -1, -1, -1},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::to_string(Row.Unit) + " " + std::to_string(Row.Value));
    const auto Unit = static_cast<TKvFileSizeType>(Row.Unit);
    EXPECT_EQ(ToSizeUnitBytes(Unit, Row.Value), Row.ToBytes);
    EXPECT_EQ(FromSizeUnitBytes(Unit, Row.Value), Row.FromBytes);
  }
  for (int Unit : {4, 7, 255}) {
    SCOPED_TRACE(Unit);
    const std::string Text = "Unknown file size type: " + std::to_string(Unit);
    const auto U = static_cast<TKvFileSizeType>(Unit);
    try {
      ToSizeUnitBytes(U, 1);
      ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
      EXPECT_EQ(Error.what(), Text);
    }
    try {
      FromSizeUnitBytes(U, 1);
      ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
      EXPECT_EQ(Error.what(), Text);
    }
  }
}

TEST_F(FileSizeEvent, SettingsTextsAndTexts) {
  TKvEventFileSizeLimit Fresh(Ctx);
  EXPECT_EQ(Fresh.ID, "FileSizeLimit");
  EXPECT_EQ(Fresh.Caption, "File Size Limit");
  EXPECT_EQ(Fresh.GetConfigString(), "FILE=;SIZE=0;SIZETYPE=0;");

  struct TRow {
    const char* Settings;
    const char* Saved;
    const char* Description;
  };
  const TRow Rows[] = {
      {"FILE=/var/log/app.log;SIZE=100;SIZETYPE=1;", "FILE=/var/log/app.log;SIZE=100;SIZETYPE=1;",
       "\"/var/log/app.log\" size reaches 100 KB"},
      {"FILE=/a;SIZE=5;SIZETYPE=2;", "FILE=/a;SIZE=5;SIZETYPE=2;", "\"/a\" size reaches 5 MB"},
      {"FILE=/a;SIZE=2;SIZETYPE=3;", "FILE=/a;SIZE=2;SIZETYPE=3;", "\"/a\" size reaches 2 GB"},
      {"FILE=/a;SIZE=9;SIZETYPE=0;", "FILE=/a;SIZE=9;SIZETYPE=0;", "\"/a\" size reaches 9 Bytes"},
      // Size 0 or less: "created", whatever the unit.
      {"FILE=/a;SIZE=0;SIZETYPE=3;", "FILE=/a;SIZE=0;SIZETYPE=3;", "\"/a\" created"},
      {"FILE=/a;SIZE=-5;", "FILE=/a;SIZE=-5;SIZETYPE=0;", "\"/a\" created"},
      // Missing keys read as empty and 0; an unknown unit is shown as bytes and kept.
      {"", "FILE=;SIZE=0;SIZETYPE=0;", "\"\" created"},
      {"FILE=/a;SIZE=3;SIZETYPE=7;", "FILE=/a;SIZE=3;SIZETYPE=7;", "\"/a\" size reaches 3 Bytes"},
      // The unit keeps its low 8 bits.
      {"FILE=/a;SIZE=3;SIZETYPE=258;", "FILE=/a;SIZE=3;SIZETYPE=2;", "\"/a\" size reaches 3 MB"},
      {"FILE=/a;SIZE=x;SIZETYPE=1;", "FILE=/a;SIZE=0;SIZETYPE=1;", "\"/a\" created"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make(Row.Settings);
    EXPECT_EQ(E->GetConfigString(), Row.Saved);
    EXPECT_EQ(E->GetDescription(), Row.Description);
    EXPECT_EQ(CloneEvent(*E)->GetConfigString(), Row.Saved);
  }

  // The settings text holds the low 32 bits of the limit.
  TKvEventFileSizeLimit Large(Ctx);
  Large.Size = 3000000000;
  EXPECT_EQ(Large.GetConfigString(), "FILE=;SIZE=-1294967296;SIZETYPE=0;");
}

TEST_F(FileSizeEvent, TriggersWhenTheFileAppearsAndReachesTheLimit) {
  const std::string Path = PathOf("watched.log");
  auto Created = Make(Settings(Path, 0, stBytes));
  auto Limit = Make(Settings(Path, 100, stKB));
  Created->Start();
  Limit->Start();
  EXPECT_EQ(Created->GetStatus(), "Last file size: ---");
  F.Loop.advance(Period - 1);
  EXPECT_EQ(Created->GetStatus(), "Last file size: ---");
  F.Loop.advance(1);
  EXPECT_FALSE(Created->Triggered);
  EXPECT_EQ(Created->GetStatus(), "Last file size: ---");
  EXPECT_EQ(Limit->GetStatus(), "Last file size: ---");

  // Created empty: the limit 0 is reached.
  SetSize(Path, 0);
  Tick();
  EXPECT_TRUE(Created->Triggered);
  EXPECT_FALSE(Limit->Triggered);
  EXPECT_EQ(Created->GetStatus(), "Last file size: 0 Bytes");
  EXPECT_EQ(Limit->GetStatus(), "Last file size: 0 KB");
  EXPECT_EQ(Changes, 1);

  SetSize(Path, 100 * KB - 1);
  Tick();
  EXPECT_FALSE(Limit->Triggered);
  EXPECT_EQ(Limit->GetStatus(), "Last file size: 99 KB");
  SetSize(Path, 100 * KB);
  Tick();
  EXPECT_TRUE(Limit->Triggered);
  EXPECT_EQ(Limit->GetStatus(), "Last file size: 100 KB");
  EXPECT_EQ(Changes, 2);

  // Shrinking and deleting drop it back, with a report each.
  SetSize(Path, 10);
  Tick();
  EXPECT_FALSE(Limit->Triggered);
  EXPECT_TRUE(Created->Triggered);
  fs::remove(Path);
  Tick();
  EXPECT_FALSE(Created->Triggered);
  EXPECT_EQ(Created->GetStatus(), "Last file size: ---");
  EXPECT_EQ(Changes, 4);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(FileSizeEvent, SizesBeyondFourGigabytesAndOtherEntries) {
  const std::string Big = PathOf("big.img");
  SetSize(Big, 4 * GB + 100);
  auto OneGB = Make(Settings(Big, 1, stGB));
  auto FiveGB = Make(Settings(Big, 5, stGB));
  auto Bytes = Make(Settings(Big, 4 * GB + 100, stBytes));  // kept as its low 32 bits: 100
  OneGB->Start();
  FiveGB->Start();
  Bytes->Start();
  Tick();
  EXPECT_TRUE(OneGB->Triggered);
  EXPECT_EQ(OneGB->GetStatus(), "Last file size: 4 GB");
  EXPECT_FALSE(FiveGB->Triggered);
  EXPECT_TRUE(Bytes->Triggered);
  EXPECT_EQ(Bytes->GetStatus(), "Last file size: 4294967396 Bytes");

  // A folder counts as an entry of size 0.
  auto Folder = Make(Settings(Dir.string(), 0, stKB));
  Folder->Start();
  Tick();
  EXPECT_TRUE(Folder->Triggered);
  EXPECT_EQ(Folder->GetStatus(), "Last file size: 0 KB");

  // A negative limit (only from a settings text) holds even while the file is missing.
  auto Negative = Make("FILE=" + PathOf("missing") + ";SIZE=-5;SIZETYPE=2;");
  Negative->Start();
  Tick();
  EXPECT_TRUE(Negative->Triggered);
  EXPECT_EQ(Negative->GetStatus(), "Last file size: ---");
}

// The entries of Folder in the order the file system lists them.
std::vector<std::string> Listing(const fs::path& Folder) {
  std::vector<std::string> Names;
  DIR* D = ::opendir(Folder.c_str());
  while (const dirent* E = D ? ::readdir(D) : nullptr)
    if (std::string(E->d_name) != "." && std::string(E->d_name) != "..")
      Names.push_back(E->d_name);
  if (D)
    ::closedir(D);
  return Names;
}

TEST_F(FileSizeEvent, WildcardsTakeTheFirstMatchingNameInByteOrder) {
  // A folder holding w1.dat (9 bytes), w2.dat and w3.dat (empty) that the file system lists
  // with another file first. How it orders depends on the file system (creation order, its
  // reverse, or a hash of the name), so creation orders and first letters are tried.
  fs::path Folder;
  std::string Letter;
  for (const char C : std::string("wvxyzabcdefgh")) {
    for (const bool Reverse : {false, true}) {
      const std::string L(1, C);
      const fs::path Candidate = Dir / (L + (Reverse ? "-reverse" : "-forward"));
      fs::create_directory(Candidate);
      for (int I = 0; I < 3; ++I) {
        const int N = Reverse ? 3 - I : I + 1;
        SetSize((Candidate / (L + std::to_string(N) + ".dat")).string(), N == 1 ? 9 : 0);
      }
      if (Folder.empty() && Listing(Candidate).front() != L + "1.dat") {
        Folder = Candidate;
        Letter = L;
      }
    }
  }
  ASSERT_FALSE(Folder.empty()) << "no folder is listed out of name order";

  for (const std::string Mask : {Letter + "*.dat", Letter + "?.dat", std::string("*")}) {
    SCOPED_TRACE(Mask);
    auto E = Make(Settings((Folder / Mask).string(), 1, stBytes));
    E->Start();
    Tick();
    EXPECT_TRUE(E->Triggered);
    EXPECT_EQ(E->GetStatus(), "Last file size: 9 Bytes");
  }
}

TEST_F(FileSizeEvent, StopForgetsAndStartKeeps) {
  const std::string Path = PathOf("f");
  SetSize(Path, 1);
  auto E = Make(Settings(Path, 0, stBytes));
  E->Start();
  Tick();
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  // A second Start, as the one-by-one logic gives, leaves the state alone but forgets the size.
  E->Start();
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Last file size: ---");
  // Stop clears the state without a report.
  E->Stop();
  EXPECT_FALSE(E->Triggered);
  EXPECT_FALSE(E->Active);
  EXPECT_EQ(E->GetStatus(), "");
  EXPECT_EQ(Changes, 1);
  Tick();
  EXPECT_FALSE(E->Triggered);
  E->Start();
  EXPECT_TRUE(E->Active);
  EXPECT_EQ(E->Timer.Interval(), Period);
  Tick();
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 2);
}

TEST_F(FileSizeEvent, UnknownUnitIsReportedAtEveryTickOnceSomethingMustBeConverted) {
  const std::string Path = PathOf("u");
  // Limit above 0: raised even while the file is missing, after the size has been noted.
  auto WithLimit = Make("FILE=" + Path + ";SIZE=3;SIZETYPE=7;");
  WithLimit->Start();
  Tick();
  Tick();
  ASSERT_EQ(F.Reporter.Reports.size(), 2u);
  EXPECT_EQ(F.Reporter.Reports[0], "Unknown file size type: 7");
  EXPECT_EQ(F.Reporter.Reports[1], "Unknown file size type: 7");
  EXPECT_FALSE(WithLimit->Triggered);
  EXPECT_TRUE(WithLimit->Active);
  WithLimit->Stop();
  F.Reporter.Reports.clear();

  // Limit 0: like bytes while the file is missing or empty, raised once it holds something.
  auto Created = Make("FILE=" + Path + ";SIZE=0;SIZETYPE=7;");
  Created->Start();
  Tick();
  EXPECT_FALSE(Created->Triggered);
  SetSize(Path, 0);
  Tick();
  EXPECT_TRUE(Created->Triggered);
  EXPECT_EQ(Created->GetStatus(), "Last file size: 0 Bytes");
  EXPECT_TRUE(F.Reporter.Reports.empty());
  SetSize(Path, 10);
  Tick();
  ASSERT_EQ(F.Reporter.Reports.size(), 1u);
  EXPECT_EQ(F.Reporter.Reports[0], "Unknown file size type: 7");
  // Raised before the size is noted and before the state changes.
  EXPECT_TRUE(Created->Triggered);
  EXPECT_EQ(Created->GetStatus(), "Last file size: 0 Bytes");
}

TEST_F(FileSizeEvent, SettingsTravelThroughTheEditor) {
  auto E = Make("FILE=/srv/dump.bin;SIZE=250;SIZETYPE=2;");
  E->ConfigToEditor();
  TFakeEditor& Ed = *Editors.Created.at(0);
  EXPECT_EQ(Ed.Texts["Edit_File"], "/srv/dump.bin");
  EXPECT_EQ(Ed.Texts["Edit_Size"], "250");
  EXPECT_TRUE(Ed.Checks["RB_SizeMB"]);

  // What the size box may hold, and what the settings then keep: within 0..2^31-1 always, so
  // the text, the description and a running copy agree.
  struct TRow {
    const char* Typed;
    std::int64_t Size;
  };
  const TRow Rows[] = {
      {"0", 0},
      {"123", 123},
      {"", 1},
      {"abc", 1},
      {"12 ", 1},
      {"2147483647", 2147483647},
      {"3000000000", 2147483647},
      {"99999999999999999999999999", 2147483647},
      // Past 2^64: a reader that wraps would make these small.
      {"18446744073709551620", 2147483647},
      {"$1000000000000000F", 2147483647},
      {"-5", 0},
      {"$10", 16},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Typed);
    Ed.Texts["Edit_Size"] = Row.Typed;
    E->EditorToConfig();
    EXPECT_EQ(E->Size, Row.Size);
    auto Clone = CloneEvent(*E);
    EXPECT_EQ(dynamic_cast<TKvEventFileSizeLimit&>(*Clone).Size, Row.Size)
        << Clone->GetConfigString();
  }

  struct TUnit {
    const char* Button;
    TKvFileSizeType Unit;
  };
  for (const TUnit& U : {TUnit{"RB_SizeBytes", stBytes}, TUnit{"RB_SizeKB", stKB},
                         TUnit{"RB_SizeMB", stMB}, TUnit{"RB_SizeGB", stGB}}) {
    SCOPED_TRACE(U.Button);
    Ed.Checks.clear();
    Ed.Checks[U.Button] = true;
    E->EditorToConfig();
    EXPECT_EQ(E->SizeType, U.Unit);
    Ed.Checks.clear();
    E->ConfigToEditor();
    EXPECT_TRUE(Ed.Checks[U.Button]);
  }
  // An unknown unit selects Bytes.
  E->SizeType = static_cast<TKvFileSizeType>(9);
  Ed.Checks.clear();
  E->ConfigToEditor();
  EXPECT_TRUE(Ed.Checks["RB_SizeBytes"]);
}

}  // namespace
