/*
 * Runs TKvPresets on a temporary folder, with a host that keeps the project in memory and prompts
 * that record their text. Saving takes the logic, events and actions from the host and writes them
 * as INI sections; loading builds items from the registered types and hands them to the host.
 * Between them the tests compare file bytes, the project as one line of text and the folder's
 * entries, so that a half-done save or load shows. Write and rename failures are switched on in
 * the file layer. Much turns on the default preset, which is saved without asking and set aside
 * when it cannot be loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEventsTimed.h"
#include "engine/MyPresets.h"
#include "engine/MyQueryStr.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the Shutdown action: one truth value, as the real type stores it.
class TForceAction : public TKvActionObject {
 public:
  explicit TForceAction(const TKvContext& Context)
      : TKvActionObject(Context, "Shutdown", "Shutdown", true, true) {}
  bool Force = false;
  // Keys are written in capitals, so this becomes FORCE=False; in the preset file.
  void SaveConfig(TQueryStr& Query) const override { Query.WriteBool("Force", Force); }
  void LoadConfig(const TQueryStr& Query) override { Force = Query.ReadBool("Force"); }
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TForceAction>(Context);
  }
  void Execute(TKvActionResult&) override {}
};

// The main window's side: a logic and rows held as objects of their own.
class TFakeHost : public IKvProjectHost {
 public:
  TKvLogic Logic = lgAll;
  TKvEvents Events;
  TKvActions Actions;

  TKvLogic GetLogic() const override { return Logic; }
  // Checks before it assigns, so a refused value leaves the logic as it was. The message carries
  // the number, which the rejection test compares.
  void SetLogic(TKvLogic Value) override {
    if (Value > lgOneByOne)
      throw Exception("Unknown logic selected: " + std::to_string(static_cast<int>(Value)));
    Logic = Value;
  }
  // Hands out clones, so the caller's list shares no objects with the host's. SetEvents copies in
  // the same way, and the list given to it stays the caller's.
  TKvEvents GetEvents() const override {
    TKvEvents List;
    for (const auto& E : Events)
      List.push_back(CloneEvent(*E));
    return List;
  }
  TKvActions GetActions() const override {
    TKvActions List;
    for (const auto& A : Actions)
      List.push_back(CloneAction(*A));
    return List;
  }
  void SetEvents(const TKvEvents& List) override {
    // The old rows go first, so List must not be the host's own Events.
    FreeEventList(Events);
    for (const auto& E : List)
      Events.push_back(CloneEvent(*E));
  }
  void SetActions(const TKvActions& List) override {
    FreeActionList(Actions);
    for (const auto& A : List)
      Actions.push_back(CloneAction(*A));
  }

  // "logic | ID:name ID:name | ID:name", fake items by their Name, others by settings text.
  std::string Describe() const {
    // An empty project with logic 0 reads "0 | |", and one event named d with logic 1 reads "1 |
    // Countdown:d |".
    std::string S = std::to_string(static_cast<int>(Logic)) + " |";
    for (const auto& E : Events) {
      // The list can also hold real events such as TKvEventCountdown, which have no Name and are
      // shown by their settings.
      auto* Fake = dynamic_cast<const TFakeEvent*>(E.get());
      S += " " + E->ID + ":" + (Fake ? Fake->Name : E->GetConfigString());
    }
    S += " |";
    for (const auto& A : Actions) {
      auto* Fake = dynamic_cast<const TFakeAction*>(A.get());
      S += " " + A->ID + ":" + (Fake ? Fake->Name : A->GetConfigString());
    }
    return S;
  }
};

class TFakePrompts : public IKvPresetPrompts {
 public:
  // The reply to every Confirm until a test changes it. The default of yes lets a save over an
  // existing file go ahead.
  TKvPromptAnswer Answer = paYes;
  // "confirm: text" and "warning: text" in order.
  std::vector<std::string> Shown;

  TKvPromptAnswer Confirm(const std::string& Text) override {
    Shown.push_back("confirm: " + Text);
    return Answer;
  }
  void Warning(const std::string& Text) override { Shown.push_back("warning: " + Text); }
};

// The real file system, except that a save can be made to fail as a full disk would.
class TFailingFiles : public TKvDiskPresetFiles {
 public:
  bool FailSave = false;
  bool FailRename = false;
  // A failed rename is reported by the return value, not by an exception. With the switch on, the
  // real rename is not attempted and both files stay as they are.
  bool RenameFile(const std::string& From, const std::string& To) override {
    return !FailRename && TKvDiskPresetFiles::RenameFile(From, To);
  }
  void SaveIni(const TIniFile& Ini, const std::string& FileName) override {
    // Throws before the real save is called, so nothing has been written at FileName when the
    // error arrives.
    if (FailSave)
      throw Exception("Cannot create file \"" + FileName + "\". No space left on device");
    TKvDiskPresetFiles::SaveIni(Ini, FileName);
  }
};

std::string Join(const std::vector<std::string>& List) {
  std::string S;
  // An empty first entry shows as a leading comma, which the listing test relies on.
  for (std::size_t I = 0; I < List.size(); ++I)
    S += (I == 0 ? "" : ", ") + List[I];
  return S;
}

class PresetsTest : public ::testing::Test {
 protected:
  PresetsTest() {
    // These four IDs are all that a preset can turn into objects in these tests; an item with
    // another ID is skipped on loading.
    AddEventToList(EventTypes, std::make_unique<TFakeEvent>(Ctx, World, "Countdown", "Countdown"));
    AddEventToList(EventTypes, std::make_unique<TFakeEvent>(Ctx, World, "OnTime", "On Time"));
    AddActionToList(ActionTypes, std::make_unique<TFakeAction>(Ctx, World, "Shutdown", "Shutdown"));
    AddActionToList(ActionTypes, std::make_unique<TFakeAction>(Ctx, World, "Message", "Message"));
  }

  void AddHostEvent(const std::string& ID, const std::string& Name) {
    auto E = CreateEventByID(EventTypes, ID);
    // The cast holds because the type lists contain only fake items.
    static_cast<TFakeEvent&>(*E).Name = Name;
    Host.Events.push_back(std::move(E));
  }
  void AddHostAction(const std::string& ID, const std::string& Name) {
    auto A = CreateActionByID(ActionTypes, ID);
    static_cast<TFakeAction&>(*A).Name = Name;
    Host.Actions.push_back(std::move(A));
  }
  void PutPreset(const std::string& FileName, const std::string& Text) {
    fs::create_directories(Dir);
    WriteFile(Dir / FileName, Text);
  }
  // The folder's entries, sorted, to show that nothing else was left behind.
  std::string Entries() const {
    // The folder must exist, or the iterator throws. Its order is unspecified, hence the sort,
    // which goes by bytes and puts capitals before the bracket of [default].
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Join(Names);
  }

  TFakeContext F;
  TFakeWorld World;
  TKvContext Ctx{F.Context};
  TKvEvents EventTypes;
  TKvActions ActionTypes;
  TTempDir Temp;
  fs::path Root = Temp.Path;
  // Neither config nor Presets exists at first, so a save has to create both levels.
  fs::path Dir = Root / "config" / "Presets";
  TFakeHost Host;
  TFakePrompts Prompts;
  TFailingFiles Files;
  // Its initializer uses the folder, the type lists, the host, the prompts and the files, so it
  // stays declared after them.
  TKvPresets Presets{Dir, EventTypes, ActionTypes, Host, Prompts, &Files};
};

TEST_F(PresetsTest, SavedPresetHasExactlyTheFileFormatsBytes) {
  Host.Logic = lgAnd;
  Host.Events.push_back(std::make_unique<TKvEventCountdown>(Ctx));
  Host.Actions.push_back(std::make_unique<TForceAction>(Ctx));

  Presets.SavePreset("Night");

  EXPECT_EQ(ReadFile(Dir / "Night.kvp"),
            "[General]\r\nLogic=1\r\n\r\n"
            "[Event1]\r\nID=Countdown\r\nConfig=TIME=0:10:00;\r\n\r\n"
            "[Action1]\r\nID=Shutdown\r\nConfig=FORCE=False;\r\n\r\n");
  EXPECT_EQ(Presets.CurrentPreset(), "Night");
  EXPECT_EQ(Entries(), "Night.kvp");
  // Both folders that the save created are open to their owner alone.
  EXPECT_EQ(fs::status(Dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(Dir.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  // An empty project has only its General section.
  FreeEventList(Host.Events);
  FreeActionList(Host.Actions);
  Host.Logic = lgOneByOne;
  Presets.SavePreset("Empty");
  EXPECT_EQ(ReadFile(Dir / "Empty.kvp"), "[General]\r\nLogic=3\r\n\r\n");
}

TEST_F(PresetsTest, SavedProjectLoadsBackInListOrder) {
  Host.Logic = lgOr;
  AddHostEvent("OnTime", "first");
  // The name holds the separators of the settings text and a percent sign, so it returns intact
  // only if writing and reading agree on how to escape them.
  AddHostEvent("Countdown", "second; with = and %");
  AddHostEvent("OnTime", "third");
  AddHostAction("Message", "m");
  AddHostAction("Shutdown", "s");
  const std::string Saved = Host.Describe();

  Presets.SavePreset("Trip");
  // The project is emptied and its logic changed, so a match afterwards can come only from the
  // file.
  FreeEventList(Host.Events);
  FreeActionList(Host.Actions);
  Host.Logic = lgAll;
  Presets.LoadPreset("Trip");

  EXPECT_EQ(Host.Describe(), Saved);
  EXPECT_EQ(Presets.CurrentPreset(), "Trip");
}

TEST_F(PresetsTest, ReaderAcceptsWhatTheFormatAllowsAndSkipsUnknownItems) {
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Expected;  // the host's project after the load
  };
  // Items keep the order of the file, which is why a2 precedes a1 in the first case. When a key is
  // repeated the first copy counts, and a line before the first section is passed over. A logic of
  // 257 keeps only its low byte: 257 - 256 = 1. A logic that is missing or no number reads as 0.
  const TCase Cases[] = {
      {"sections out of order, numbers ignored",
       "[Action2]\r\nID=Message\r\nConfig=NAME=a2;\r\n"
       "[Event1]\r\nID=Countdown\r\nConfig=NAME=e1;\r\n"
       "[General]\r\nLogic=2\r\n"
       "[Action1]\r\nID=Shutdown\r\nConfig=NAME=a1;\r\n",
       "2 | Countdown:e1 | Message:a2 Shutdown:a1"},
      {"any name beginning with Event or Action counts",
       "[EventX]\r\nID=OnTime\r\nConfig=NAME=x;\r\n"
       "[Events]\r\nID=Countdown\r\nConfig=NAME=s;\r\n"
       "[ACTIONS9]\r\nID=message\r\nConfig=NAME=m;\r\n"
       "[Item]\r\nID=Countdown\r\nConfig=NAME=no;\r\n",
       "0 | OnTime:x Countdown:s | Message:m"},
      {"ID of the other family, unknown or missing",
       "[General]\r\nLogic=1\r\n"
       "[Event1]\r\nID=Countdown\r\nConfig=NAME=kept;\r\n"
       "[Event2]\r\nID=Shutdown\r\nConfig=NAME=no;\r\n"
       "[Event3]\r\nConfig=NAME=no;\r\n"
       "[Action1]\r\nID=Countdown\r\n"
       "[Action2]\r\nID=Teleport\r\n"
       "[Action3]\r\nID=Shutdown\r\n",
       "1 | Countdown:kept | Shutdown:"},
      {"odd case, blanks, comments, LF lines, byte-order mark",
       "\xEF\xBB\xBFstray=line\n"
       "; a comment\n"
       "  [ general ]  \n"
       "LOGIC = 3\n"
       "\n"
       "[event1]\n"
       "  id = countdown  \n"
       "config = NAME=one hour;\n"
       "Config=NAME=second copy;\n",
       "3 | Countdown:one hour |"},
      {"no General section", "[Event1]\r\nID=Countdown\r\n", "0 | Countdown: |"},
      {"Logic kept in one byte", "[General]\r\nLogic=257\r\n", "1 | |"},
      {"Logic in hexadecimal", "[General]\r\nLogic=$2\r\n", "2 | |"},
      {"Logic no number", "[General]\r\nLogic=two\r\n", "0 | |"},
      {"empty file", "", "0 | |"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Host.Logic = lgOr;
    // The event named old appears in no expected text, which shows that loading replaces the
    // project and does not add to it.
    AddHostEvent("OnTime", "old");
    PutPreset("P.kvp", C.Text);
    Presets.LoadPreset("P");
    EXPECT_EQ(Host.Describe(), C.Expected);
    EXPECT_EQ(Presets.CurrentPreset(), "P");
  }
}

// Everything in the file must be accepted before the host's project changes. In the first case the
// logic is refused, so the valid event must not arrive either. In the last the event and the logic
// are valid, but the action's settings have an empty key, and neither may be taken over.
TEST_F(PresetsTest, RejectedPresetLeavesProjectAndCurrentPresetAlone) {
  struct TCase {
    const char* Text;
    const char* Error;
  };
  const TCase Cases[] = {
      {"[General]\r\nLogic=7\r\n[Event1]\r\nID=Countdown\r\nConfig=NAME=new;\r\n",
       "Unknown logic selected: 7"},
      {"[General]\r\nLogic=-1\r\n", "Unknown logic selected: 255"},
      {"[General]\r\nLogic=1\r\n[Event1]\r\nID=Countdown\r\nConfig=NAME=new;\r\n"
       "[Action1]\r\nID=Shutdown\r\nConfig==1;\r\n",
       "Trying to set an empty key"},
  };
  Host.Logic = lgOr;
  AddHostEvent("OnTime", "old");
  AddHostAction("Message", "old");
  PutPreset("Good.kvp", "[General]\r\nLogic=2\r\n");
  // Makes Good the current preset, so a wrong change of name would show. It has no items, so the
  // project to be kept is "2 | |".
  Presets.LoadPreset("Good");
  const std::string Before = Host.Describe();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    PutPreset("Bad.kvp", C.Text);
    try {
      Presets.LoadPreset("Bad");
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Error);
    }
    EXPECT_EQ(Host.Describe(), Before);
    EXPECT_EQ(Presets.CurrentPreset(), "Good");
  }
}

TEST_F(PresetsTest, OverwriteOnlyWhenTheUserSaysYes) {
  const std::string Old = "[General]\r\nLogic=2\r\n\r\n";
  // Yes comes last because one presets object serves all three rounds, and after a successful save
  // Night would stay the current preset.
  for (TKvPromptAnswer Answer : {paNo, paCancel, paYes}) {
    SCOPED_TRACE(static_cast<int>(Answer));
    PutPreset("Night.kvp", Old);
    Prompts.Shown.clear();
    Prompts.Answer = Answer;
    // Differs from the logic in the old file, so the bytes tell whether the save took place.
    Host.Logic = lgAnd;

    Presets.SavePreset("Night");

    // The question is asked once in every round, and No and Cancel both leave the file and the
    // current preset alone.
    EXPECT_EQ(Join(Prompts.Shown), "confirm: File already exists!\rOverwrite it?");
    EXPECT_EQ(ReadFile(Dir / "Night.kvp"), Answer == paYes ? "[General]\r\nLogic=1\r\n\r\n" : Old);
    EXPECT_EQ(Presets.CurrentPreset(), Answer == paYes ? "Night" : "");
    EXPECT_EQ(Entries(), "Night.kvp");
  }
}

TEST_F(PresetsTest, DefaultPresetIsOverwrittenWithoutAskingAndNeverBecomesCurrent) {
  Presets.SavePreset("Mine");
  // If the default preset did ask, this answer would stop the write and the old bytes would
  // remain.
  Prompts.Answer = paNo;
  PutPreset("[default].kvp", "old");
  Host.Logic = lgOr;

  // The name is matched without regard to case and written to the one file [default].kvp; no
  // second file with the other spelling appears.
  Presets.SavePreset("[DEFAULT]");
  Presets.SaveDefaultPreset();

  EXPECT_TRUE(Prompts.Shown.empty());
  EXPECT_EQ(ReadFile(Dir / "[default].kvp"), "[General]\r\nLogic=2\r\n\r\n");
  EXPECT_EQ(Entries(), "Mine.kvp, [default].kvp");
  EXPECT_EQ(Presets.CurrentPreset(), "Mine");

  // A path can name the default preset too.
  const fs::path Elsewhere = Root / "[Default].kvp";
  WriteFile(Elsewhere, "[General]\r\nLogic=3\r\n");
  // The project is loaded from the file as usual, but the name is recognized in the path and Mine
  // stays current.
  Presets.LoadPreset(Elsewhere.string());
  EXPECT_EQ(Host.Logic, lgOneByOne);
  EXPECT_EQ(Presets.CurrentPreset(), "Mine");
}

TEST_F(PresetsTest, FailedWriteKeepsTheOldFile) {
  PutPreset("Night.kvp", "old bytes");
  Files.FailSave = true;
  Host.Logic = lgAnd;

  // The default preset is the one written at every exit.
  for (const std::string Name : {"Night", "[default]"}) {
    SCOPED_TRACE(Name);
    Prompts.Shown.clear();
    PutPreset(Name + ".kvp", "old bytes");
    Presets.SavePreset(Name);
    // For Night the confirmation was recorded first, so the warning is the last entry and not the
    // only one.
    EXPECT_EQ(Prompts.Shown.back(), "warning: Could not replace the file!");
    EXPECT_EQ(ReadFile(Dir / (Name + ".kvp")), "old bytes");
    EXPECT_EQ(Presets.CurrentPreset(), "");
  }

  // With nothing to replace, the cause goes to the caller and no box is shown.
  Prompts.Shown.clear();
  try {
    Presets.SavePreset("New");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              "Cannot create file \"" + (Dir / "New.kvp").string() + "\". No space left on device");
  }
  EXPECT_TRUE(Prompts.Shown.empty());
  EXPECT_FALSE(fs::exists(Dir / "New.kvp"));
  EXPECT_EQ(Presets.CurrentPreset(), "");
}

TEST_F(PresetsTest, FolderThatCannotBeMadeOrNameThatLeavesItRaises) {
  // A regular file where a parent folder should be: refused even for root.
  fs::create_directories(Root);
  WriteFile(Root / "config", "a file");
  try {
    Presets.SavePreset("Night");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Cannot create file \"" + Dir.string() + "\". Not a directory");
  }
  // Clears the way for the folder, so that the names below fail for their own sake.
  fs::remove(Root / "config");

  // The first name would land beside the Presets folder. The second needs its explicit length of 6
  // to keep the zero byte; built from the literal alone it would end at Nul, a usable name.
  for (const std::string& Name : {std::string("../Escape"), std::string("Nul\0/x", 6)}) {
    EXPECT_THROW(Presets.SavePreset(Name), Exception);
  }
  EXPECT_FALSE(fs::exists(Root / "config" / "Escape.kvp"));
  EXPECT_EQ(Presets.CurrentPreset(), "");
}

// The settings text in Bad has an empty key and cannot be read. Loading still reports the error to
// the caller, but first moves the file to the backup name, so the save at exit cannot destroy it.
// An older backup is replaced.
TEST_F(PresetsTest, UnreadableDefaultIsKeptAsBackupBeforeExitSave) {
  const std::string Bad = "[General]\r\nLogic=1\r\n[Event1]\r\nID=Countdown\r\nConfig==x;\r\n";
  PutPreset("[default].kvp", Bad);
  PutPreset("[default].kvp.bak", "older backup");
  AddHostEvent("OnTime", "kept");
  const std::string Before = Host.Describe();

  EXPECT_THROW(Presets.LoadDefaultPreset(), EQueryStr);
  EXPECT_EQ(Host.Describe(), Before);
  EXPECT_EQ(ReadFile(Dir / "[default].kvp.bak"), Bad);
  EXPECT_EQ(Entries(), "[default].kvp.bak");
  // The backup does not count as a preset, even when the default is asked for.
  EXPECT_TRUE(Presets.ListPresets(true).empty());

  // The name is free again, so this writes a new default beside the backup.
  Presets.SaveDefaultPreset();
  EXPECT_EQ(ReadFile(Dir / "[default].kvp.bak"), Bad);
  EXPECT_EQ(Entries(), "[default].kvp, [default].kvp.bak");
}

TEST_F(PresetsTest, UnreadableDefaultThatCannotBeSetAsideIsNotOverwritten) {
  const std::string Bad = "[General]\r\nLogic=1\r\n[Event1]\r\nID=Countdown\r\nConfig==x;\r\n";
  PutPreset("[default].kvp", Bad);
  Files.FailRename = true;
  EXPECT_THROW(Presets.LoadDefaultPreset(), EQueryStr);
  // The failed load has to be remembered: the bad file is still in place, and the save must leave
  // it alone without raising an error. A default whose load has not failed is overwritten, as an
  // earlier test shows.
  Presets.SaveDefaultPreset();
  EXPECT_EQ(ReadFile(Dir / "[default].kvp"), Bad);
  EXPECT_EQ(Entries(), "[default].kvp");
}

TEST_F(PresetsTest, PresetsBeyondTheLimitsAreRefusedAndTheDefaultIsKept) {
  AddHostEvent("OnTime", "kept");
  // Item sections of no known type make no objects, so only the count is at stake.
  auto Items = [](std::size_t Count) {
    // The sections alternate between the two families and repeat their names, so the limit covers
    // events and actions together and counts each section, even under a name already seen.
    std::string Text = "[General]\r\nLogic=2\r\n";
    for (std::size_t I = 0; I < Count; ++I)
      Text += I % 2 ? "[Action]\r\n" : "[EventX]\r\n";
    return Text;
  };
  // Padded with a comment line to exactly Size bytes.
  auto Sized = [](std::size_t Size) {
    // The text before the padding is 21 bytes long, so a Size of 100 adds 79 characters. Size must
    // not be smaller than 21, or the unsigned subtraction wraps round.
    std::string Text = "[General]\r\nLogic=2\r\n;";
    return Text + std::string(Size - Text.size(), 'x');
  };
  struct TCase {
    const char* Name;
    std::string Text;
    bool Loads;
    std::string Error;
  };
  const std::string File = (Dir / "[default].kvp").string();
  const TCase Cases[] = {
      {"as many items as allowed", Items(MaxPresetItems), true, ""},
      {"one item more", Items(MaxPresetItems + 1), false,
       "The preset file \"" + File +
           "\" is too large to load: it holds more than 100000 events and actions."},
      {"as large as allowed", Sized(MaxPresetFileSize), true, ""},
      {"one byte more", Sized(MaxPresetFileSize + 1), false,
       "The preset file \"" + File + "\" is too large to load: it holds more than 16 MiB."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each row needs its own object, since a failed load affects later saves. The folder is
    // removed too, so a backup found afterwards comes from this row.
    TKvPresets Fresh{Dir, EventTypes, ActionTypes, Host, Prompts, &Files};
    fs::remove_all(Dir);
    PutPreset("[default].kvp", C.Text);
    Host.Logic = lgAll;
    const std::string Was = Host.Describe();
    if (C.Loads) {
      Fresh.LoadDefaultPreset();
      EXPECT_EQ(Host.Logic, lgOr);
      EXPECT_EQ(Entries(), "[default].kvp");
      continue;
    }
    try {
      Fresh.LoadDefaultPreset();
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Error);
    }
    EXPECT_EQ(Host.Describe(), Was);
    // The refused default is kept aside, out of reach of the save at exit.
    EXPECT_EQ(ReadFile(Dir / "[default].kvp.bak"), C.Text);
    // The refused file is already out of the way, so this save may write a new default and both
    // files exist.
    Fresh.SaveDefaultPreset();
    EXPECT_EQ(Entries(), "[default].kvp, [default].kvp.bak");
  }

  // A refused named preset leaves the project and the current preset alone.
  PutPreset("Big.kvp", Items(MaxPresetItems + 1));
  // The rows that loaded left the host without items, so it needs one again to show that a refused
  // load removes nothing.
  AddHostEvent("OnTime", "kept");
  const std::string Before = Host.Describe();
  EXPECT_THROW(Presets.LoadPreset("Big"), Exception);
  EXPECT_EQ(Presets.CurrentPreset(), "");
  EXPECT_EQ(Host.Describe(), Before);
}

TEST_F(PresetsTest, APresetThatIsALinkIsWrittenThroughAndStaysALink) {
  const fs::path Elsewhere = Root / "synced";
  fs::create_directories(Elsewhere);
  fs::create_directories(Dir);
  WriteFile(Elsewhere / "mine.kvp", "old");
  // A relative target is resolved from the link's own folder: two levels up from config/Presets is
  // Root, where synced lies.
  fs::create_symlink("../../synced/mine.kvp", Dir / "[default].kvp");
  fs::create_symlink(Elsewhere / "night.kvp", Dir / "Night.kvp");  // absolute, to nothing yet
  Host.Logic = lgOr;

  Presets.SaveDefaultPreset();
  Presets.SavePreset("Night");

  EXPECT_TRUE(Prompts.Shown.empty());  // a link to nothing is no file to overwrite
  // Replacing the preset by its path would turn the link into a regular file and leave the target
  // old. The write therefore has to follow the link, and it creates the target when there is none.
  for (const char* Name : {"[default].kvp", "Night.kvp"})
    EXPECT_TRUE(fs::is_symlink(Dir / Name)) << Name;
  EXPECT_EQ(ReadFile(Elsewhere / "mine.kvp"), "[General]\r\nLogic=2\r\n\r\n");
  EXPECT_EQ(ReadFile(Elsewhere / "night.kvp"), "[General]\r\nLogic=2\r\n\r\n");
  EXPECT_EQ(Entries(), "Night.kvp, [default].kvp");
  // Exactly the two targets are there, so no temporary file stayed behind in their folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Elsewhere), fs::directory_iterator()), 2);
}

TEST_F(PresetsTest, DefaultPresetLoadsOnlyWhileNoPresetIsCurrent) {
  // No file: nothing happens, nothing is kept aside.
  Presets.LoadDefaultPreset();
  EXPECT_EQ(Host.Describe(), "0 | |");
  // Loading must not create the folder; only a save does.
  EXPECT_FALSE(fs::exists(Dir));

  PutPreset("[default].kvp",
            "[General]\r\nLogic=1\r\n[Event1]\r\nID=Countdown\r\nConfig=NAME=d;\r\n");
  Presets.LoadDefaultPreset();
  EXPECT_EQ(Host.Describe(), "1 | Countdown:d |");
  EXPECT_EQ(Presets.CurrentPreset(), "");

  PutPreset("Work.kvp", "[General]\r\nLogic=2\r\n");
  Presets.LoadPreset("Work");
  // Work is current, so this call does nothing. Otherwise the countdown event of the default file
  // would be back in the project.
  Presets.LoadDefaultPreset();
  EXPECT_EQ(Host.Describe(), "2 | |");
  EXPECT_EQ(Presets.CurrentPreset(), "Work");
}

TEST_F(PresetsTest, ArgumentWithSlashOrBackslashIsAPath) {
  const fs::path Other = Root / "other";
  fs::create_directories(Other);
  WriteFile(Other / "Night.kvp", "[General]\r\nLogic=1\r\n");
  WriteFile(Other / "Plain", "[General]\r\nLogic=2\r\n");
  PutPreset("Night.kvp", "[General]\r\nLogic=3\r\n");
  // On Linux a backslash is an ordinary character in a file name, so this file really exists under
  // that name. An argument taken as a plain name would find it, and the Logic of 3 would show.
  PutPreset("sub\\Night.kvp", "[General]\r\nLogic=3\r\n");
  PutPreset("[default].kvp", "[General]\r\nLogic=3\r\n");
  fs::create_directories(Dir / "Folder.kvp");

  struct TCase {
    std::string Argument;
    TKvLogic Logic;       // lgAll: nothing loaded
    const char* Current;  // CurrentPreset afterwards
  };
  // A path is opened exactly as given, which is why Plain works without an extension, and the
  // current preset becomes its file name without .kvp. A plain name gets the folder and the
  // extension added. An argument that finds no file changes nothing and raises no error.
  const TCase Cases[] = {
      {(Other / "Night.kvp").string(), lgAnd, "Night"},
      {(Other / "Plain").string(), lgOr, "Plain"},  // the extension is the caller's
      {"Night", lgOneByOne, "Night"},
      // A backslash makes a path even where a name would find a file.
      {"sub\\Night", lgAll, ""},
      {"Missing", lgAll, ""},
      {(Other / "Missing.kvp").string(), lgAll, ""},
      // Names are used exactly as given; a folder is no preset.
      {"[DEFAULT]", lgAll, ""},
      {"Folder", lgAll, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Argument);
    // A new object per row starts with no current preset, so the name left by the row before
    // cannot hide a wrong result.
    TKvPresets Fresh{Dir, EventTypes, ActionTypes, Host, Prompts, &Files};
    // No file here holds a logic of 0, so lgAll afterwards means that nothing was loaded.
    Host.Logic = lgAll;
    Fresh.LoadPreset(C.Argument);
    EXPECT_EQ(Host.Logic, C.Logic);
    EXPECT_EQ(Fresh.CurrentPreset(), C.Current);
  }
}

TEST_F(PresetsTest, ListingIsFilteredAndSortedWithoutRegardToCase) {
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ListPresets(Dir, true).empty());  // no folder

  for (const char* Name :
       {"b.kvp", "AC.kvp", "ab.kvp", "[default].kvp", "[DEFAULT].kvp", ".hidden.kvp", ".kvp",
        "upper.KVP", "backup.kvp.bak", "double.kvp.kvp", "noext", "kvp", ".b.kvp.XyZ12a"})
    PutPreset(Name, "");
  fs::create_directories(Dir / "Folder.kvp");
  fs::create_symlink(Dir / "nowhere", Dir / "link.kvp");

  // Only a final .kvp in small letters counts, and only that one is cut off: double.kvp.kvp
  // becomes double.kvp, and .kvp becomes the empty name behind the leading comma. The entry's kind
  // plays no part, so the folder and the dangling link are listed. Sorting ignores case and puts
  // ab before AC.
  EXPECT_EQ(Join(ListPresets(Dir, false)), ", .hidden, ab, AC, b, double.kvp, Folder, link");
  // The argument true adds the default preset in both spellings, while false leaves both out.
  EXPECT_EQ(Join(Presets.ListPresets(true)),
            ", .hidden, ab, AC, b, double.kvp, Folder, link, [DEFAULT], [default]");
}

}  // namespace
