/*
 * Exercises the model of events and actions against fakes: type lists that act as registries of
 * prototypes, settings text, cloning, timers, editor windows and the freeing of lists. The fixture
 * builds items on one shared context and one TFakeWorld, which keeps live counts and a journal and
 * holds conditions and hooks filed under an item's name. A test therefore names its items, clears
 * or takes the journal at a known point, acts, and compares what was recorded. Time is virtual:
 * timers move only when a test advances the fake loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "engine/MyQueryStr.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"

namespace {

// An action type that keeps every base operation: no settings, no editor work of its own.
class TBareAction : public TKvActionObject {
 public:
  explicit TBareAction(const TKvContext& Context)
      : TKvActionObject(Context, "Bare", "Bare", true) {}
  // The new instance gets the same context and nothing else, so whatever was done to this object
  // stays with it.
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TBareAction>(Context);
  }
  void Execute(TKvActionResult&) override {}
};

// GoogleTest constructs a new fixture for each test, so counters, journal and registered editors
// start afresh. Items are locals of the test body and are destroyed before the fixture's members,
// so they may refer to Ctx and World for their whole life.
class ModelTest : public ::testing::Test {
 protected:
  // The default ID is the one tests pass to Editors.Add when they want an editor window to be
  // available. Name is set after construction and is one of the settings, so it shows up in the
  // settings text and picks the entry in World.Conditions.
  std::unique_ptr<TFakeEvent> MakeEvent(const std::string& Name,
                                        const std::string& ID = "FakeEvent",
                                        const std::string& Caption = "Fake Event") {
    auto Event = std::make_unique<TFakeEvent>(Ctx, World, ID, Caption);
    Event->Name = Name;
    return Event;
  }
  std::unique_ptr<TFakeAction> MakeAction(const std::string& ID, const std::string& Caption,
                                          bool CanRunDirectly) {
    return std::make_unique<TFakeAction>(Ctx, World, ID, Caption, CanRunDirectly);
  }

  TFakeContext F;
  TFakeWorld World;
  TFakeEditors Editors;
  TFakeUiPort Ui;
  // Members are initialised in declaration order, so Ctx has to stay below F, Editors and Ui, from
  // which it is built.
  TKvContext Ctx{F.Context, &Editors.Factory, &Ui};
};

TEST_F(ModelTest, EventRegistryFindsTypesByIdAndCaptionWithoutRegardToCase) {
  TKvEvents Types;
  AddEventToList(Types, MakeEvent("one", "OnTime", "On Time"));
  AddEventToList(Types, MakeEvent("two", "Countdown", "Countdown"));
  // The prototype's own settings never reach a new instance: it gets the type's defaults.
  static_cast<TFakeEvent&>(*Types[0]).Interval = 5000;

  struct TCase {
    const char* Text;
    const char* CreatedID;  // by ID; nullptr: none
    int FoundIndex;         // by caption; -1: none
  };
  // The first type has an ID and a caption that differ by a space, so "ontime" can match only the
  // ID and "on time" only the caption. The second uses one text for both, so "countdown" matches
  // either way. "Count down" and "OnTime " match nothing: inner and trailing spaces count.
  const TCase Cases[] = {
      {"ontime", "OnTime", -1},
      {"ONTIME", "OnTime", -1},
      {"on time", nullptr, 0},
      {"ON TIME", nullptr, 0},
      {"countdown", "Countdown", 1},
      {"Count down", nullptr, -1},
      {"", nullptr, -1},
      {"OnTime ", nullptr, -1},
      {"\xC3\x96nTime", nullptr, -1},  // only ASCII letters fold
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    std::unique_ptr<TKvEventObject> Created = CreateEventByID(Types, C.Text);
    if (C.CreatedID) {
      ASSERT_NE(Created, nullptr);
      EXPECT_EQ(Created->ID, C.CreatedID);
      // The result must be a separate object, since the caller owns it while the list goes on
      // owning its prototypes.
      for (const auto& Type : Types)
        EXPECT_NE(Created.get(), Type.get());
      EXPECT_EQ(static_cast<TFakeEvent&>(*Created).Interval, 1000);
      EXPECT_EQ(static_cast<TFakeEvent&>(*Created).Name, "");
    } else {
      EXPECT_EQ(Created, nullptr);
    }
    TKvEventObject* Found = FindEventType(Types, C.Text);
    // The index is used only when it is not negative, so the -1 rows never reach Types[-1].
    EXPECT_EQ(Found, C.FoundIndex < 0 ? nullptr : Types[C.FoundIndex].get());
  }

  // The found prototype is the registry's own object: settings loaded into it stay there.
  FindEventType(Types, "on time")->SetConfigString("NAME=edited;");
  EXPECT_EQ(static_cast<TFakeEvent&>(*Types[0]).Name, "edited");
  FreeEventList(Types);
}

TEST_F(ModelTest, ActionRegistryCreatesByIdAndCaption) {
  TKvActions Types;
  AddActionToList(Types, MakeAction("Lock", "Lock Workstation", true));
  AddActionToList(Types, MakeAction("Volume", "Volume", false));

  // The created action is a temporary that dies once the comparison is done, so its Caption must
  // not be kept by reference.
  EXPECT_EQ(CreateActionByID(Types, "lock")->Caption, "Lock Workstation");
  // The two lookups do not fall back on each other: a caption is no ID here, and two lines below
  // an ID is no caption.
  EXPECT_EQ(CreateActionByID(Types, "Lock Workstation"), nullptr);
  EXPECT_EQ(CreateActionByCaption(Types, "lock workstation")->ID, "Lock");
  EXPECT_EQ(CreateActionByCaption(Types, "Lock"), nullptr);
  EXPECT_EQ(FindActionType(Types, "VOLUME"), Types[1].get());
  EXPECT_EQ(FindActionType(Types, "Volume"), FindActionType(Types, "volume"));
  EXPECT_EQ(FindActionType(Types, "Mute"), nullptr);
  FreeActionList(Types);
}

TEST_F(ModelTest, ExecuteActionByCaptionRunsOnlyDirectlyRunnableTypesWithTheirDefaults) {
  TKvActions Types;
  AddActionToList(Types, MakeAction("Shutdown", "Shutdown", true));
  AddActionToList(Types, MakeAction("Volume", "Volume", false));
  // Settings of the prototype are not what runs.
  static_cast<TFakeAction&>(*Types[0]).Name = "prototype";
  static_cast<TFakeAction&>(*Types[1]).Name = "prototype";
  // Drops whatever the set-up wrote, so the first Take returns the first case's entries alone.
  World.Journal.clear();

  struct TCase {
    const char* Caption;
    int Created;
    const char* Journal;
  };
  const TCase Cases[] = {
      {"shutdown", 1, "exec , free "},
      {"SHUTDOWN", 1, "exec , free "},
      {"Volume", 1, "free "},  // made and freed without running
      {"Shut down", 0, ""},
      {"", 0, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Caption);
    // ActionsCreated is a running total that also counts the prototypes, so each case looks at the
    // difference.
    const int Before = World.ActionsCreated;
    ExecuteActionByCaption(Types, C.Caption);
    EXPECT_EQ(World.ActionsCreated - Before, C.Created);
    // The two prototypes are all that may remain: the instance made for the call has to be gone
    // when the call returns.
    EXPECT_EQ(World.LiveActions, 2);
    // The journal writes an item's name after the verb. "exec , free " thus shows a nameless new
    // instance at work; running the prototype would have written "exec prototype".
    EXPECT_EQ(World.Take(), C.Journal);
  }

  // An action that raises reaches the caller and is still freed.
  World.During[""] = [] { throw Exception("no session"); };
  // The hook is filed under the empty name because that is the name of a freshly created action.
  try {
    ExecuteActionByCaption(Types, "Shutdown");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "no session");
  }
  EXPECT_EQ(World.LiveActions, 2);
  FreeActionList(Types);
}

TEST_F(ModelTest, SetTriggeredReportsOnlyChanges) {
  auto Event = MakeEvent("A");
  std::vector<bool> Reports;
  Event->SetTriggered(true);  // no OnChange yet: silent
  EXPECT_TRUE(Event->Triggered);
  // The handler reads the new value from Sender, so the field has to be updated before OnChange is
  // called.
  Event->OnChange = [&](TKvEventObject& Sender) {
    EXPECT_EQ(&Sender, Event.get());
    Reports.push_back(Sender.Triggered);
  };
  Event->SetTriggered(true);
  Event->SetTriggered(false);
  Event->SetTriggered(false);
  Event->SetTriggered(true);
  Event->SetTriggered(true);
  // Triggered was already true when the handler was attached. Of the five calls true, false,
  // false, true, true, only the second and the fourth change it, which gives {false, true}.
  EXPECT_EQ(Reports, (std::vector<bool>{false, true}));
}

TEST_F(ModelTest, EventTimerStartsDisabledAndTicksIntoCheck) {
  auto Event = MakeEvent("A");
  EXPECT_FALSE(Event->Timer.Enabled());
  EXPECT_EQ(Event->Timer.Interval(), 1000u);
  EXPECT_FALSE(Event->Active);
  EXPECT_FALSE(Event->Triggered);
  EXPECT_FALSE(Event->OnChange);

  int Changes = 0;
  Event->OnChange = [&](TKvEventObject&) { ++Changes; };
  World.Conditions["A"] = true;
  F.Loop.advance(5000);
  EXPECT_EQ(Changes, 0);  // never checked before it is started

  // Start does not check at once. The first check comes a full interval later, at 1000 ms, so 999
  // ms change nothing and one more does.
  Event->Start();
  F.Loop.advance(999);
  EXPECT_EQ(Changes, 0);
  F.Loop.advance(1);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(Event->Triggered);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(ModelTest, SettingsTextRoundTripsAndRejectedTextKeepsTheSettings) {
  auto Event = MakeEvent("A");
  Event->Interval = 250;
  Event->OneShot = true;
  // Holds the three characters with a meaning in the settings text; they come back as %3B, %3D and
  // %25.
  Event->StartError = "x;y=z%";
  const std::string Text = Event->GetConfigString();
  EXPECT_EQ(Text, "NAME=A;INTERVAL=250;ONESHOT=True;STARTERROR=x%3By%3Dz%25;");

  auto Other = MakeEvent("B");
  Other->SetConfigString(Text);
  EXPECT_EQ(Other->GetConfigString(), Text);

  // Missing keys read as the codec's empty values, not as the constructor's defaults.
  Other->SetConfigString("");
  EXPECT_EQ(Other->Name, "");
  EXPECT_EQ(Other->Interval, 0);
  EXPECT_FALSE(Other->OneShot);

  struct TCase {
    const char* Text;
    const char* Error;
  };
  // "NAME=Z;=1;" starts with a valid pair, so it shows that the whole text is parsed before a
  // setting is assigned: Name must not become Z. "%3d" is refused for its lower-case digit, while
  // the "%3D" written above is accepted.
  const TCase Bad[] = {
      {"=1;", "Trying to set an empty key"},
      {"NAME=Z;=1;", "Trying to set an empty key"},
      {"NAME=x%4", "Incorrectly escaped string: x%4"},
      {"NAME=%3d;", "Invalid Hex: 3d"},
  };
  for (const TCase& C : Bad) {
    SCOPED_TRACE(C.Text);
    // Restores the known settings, so a row cannot pass or fail because of what the previous one
    // left behind.
    Event->SetConfigString(Text);
    try {
      Event->SetConfigString(C.Text);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), C.Error);
    }
    EXPECT_EQ(Event->GetConfigString(), Text);
  }

  // A type without settings has the empty text, yet a malformed text is still refused.
  TBareAction Bare(Ctx);
  EXPECT_EQ(Bare.GetConfigString(), "");
  EXPECT_EQ(Bare.GetDescription(), "");
  // A key the type does not know is ignored without an error.
  Bare.SetConfigString("ANY=1;");
  EXPECT_THROW(Bare.SetConfigString("=1;"), EQueryStr);
}

TEST_F(ModelTest, CloneCopiesOnlyTheSettingsText) {
  // With an editor registered for this ID, the check that none was created has something to rule
  // out.
  Editors.Add("FakeEvent");
  auto Event = MakeEvent("A");
  Event->Interval = 300;
  Event->OnChange = [](TKvEventObject&) {};
  World.Conditions["A"] = true;
  Event->Start();
  F.Loop.advance(300);
  // The original has to be running and triggered, or the false values expected of the clone would
  // prove nothing.
  ASSERT_TRUE(Event->Active);
  ASSERT_TRUE(Event->Triggered);

  std::unique_ptr<TKvEventObject> Clone = CloneEvent(*Event);
  EXPECT_EQ(Clone->ID, Event->ID);
  EXPECT_EQ(Clone->Caption, Event->Caption);
  EXPECT_EQ(Clone->GetConfigString(), Event->GetConfigString());
  EXPECT_FALSE(Clone->Active);
  EXPECT_FALSE(Clone->Triggered);
  EXPECT_FALSE(Clone->OnChange);
  EXPECT_FALSE(Clone->Timer.Enabled());
  // Each timer has a window of its own, so the ticks of one item cannot arrive at the other.
  EXPECT_NE(Clone->Timer.WindowHandle(), Event->Timer.WindowHandle());
  // Cloning never makes an editor window, for the clone or for the original.
  EXPECT_TRUE(Editors.Created.empty());

  auto Action = MakeAction("Message", "Message", false);
  Action->Name = "hello";
  Action->Outcome = arCancel;
  Action->Terminal = true;
  std::unique_ptr<TKvActionObject> ActionClone = CloneAction(*Action);
  EXPECT_EQ(ActionClone->GetConfigString(), Action->GetConfigString());
  EXPECT_EQ(ActionClone->ID, "Message");
  EXPECT_FALSE(ActionClone->CanRunDirectly);
  EXPECT_TRUE(Editors.Created.empty());
}

TEST_F(ModelTest, EditorIsMadeOnFirstUseAndDockedIntoTheHostBox) {
  Editors.Add("FakeEvent");
  auto Event = MakeEvent("A");
  // Only the address of Box matters; it stands for the host control.
  int Box = 0;

  EXPECT_FALSE(Event->EditorVisible());
  Event->HideEditor();
  EXPECT_TRUE(Editors.Created.empty());  // asking or hiding makes none

  Event->ShowEditor(&Box);
  // Stops the test here on a mismatch, because the next line indexes the list.
  ASSERT_EQ(Editors.Created.size(), 1u);
  TFakeEditor& Editor = *Editors.Created[0];
  EXPECT_EQ(Editor.Host, &Box);
  EXPECT_TRUE(Event->EditorVisible());

  Event->HideEditor();
  // Hiding undocks the window but keeps it, which is why the settings can still pass through it
  // below.
  EXPECT_EQ(Editor.Host, nullptr);
  EXPECT_FALSE(Event->EditorVisible());

  // Settings travel through the same window, made once per item.
  Event->ConfigToEditor();
  EXPECT_EQ(Editor.Texts["Edit_Name"], "A");
  Editor.Texts["Edit_Name"] = "typed";
  Event->EditorToConfig();
  EXPECT_EQ(Event->Name, "typed");
  Event->ShowEditor(&Box);
  EXPECT_EQ(Editors.Created.size(), 1u);

  // A type with no editor window, and an engine without a GUI, have nothing to show.
  auto NoWindow = MakeEvent("B", "Other", "Other");
  NoWindow->ShowEditor(&Box);
  EXPECT_FALSE(NoWindow->EditorVisible());
  EXPECT_FALSE(NoWindow->HasEditor());
  // Built without an editor factory and a UI port, as for an engine that runs without a GUI.
  TKvContext Headless{F.Context};
  TFakeEvent Plain(Headless, World);
  Plain.ShowEditor(&Box);
  Plain.ConfigToEditor();
  EXPECT_FALSE(Plain.EditorVisible());
  EXPECT_EQ(Editors.Created.size(), 1u);

  TBareAction Bare(Ctx);
  Bare.ShowEditor(&Box);
  EXPECT_FALSE(Bare.EditorVisible());
  // The ShowEditor above found no editor for "Bare". The call after this one succeeds, so an
  // earlier miss is not remembered.
  Editors.Add("Bare");
  Bare.ShowEditor(&Box);
  EXPECT_TRUE(Bare.EditorVisible());
  Bare.HideEditor();
  EXPECT_FALSE(Bare.EditorVisible());
}

TEST_F(ModelTest, FreeListsFreeFirstToLast) {
  TKvEvents Events;
  // Freeing an empty list is allowed and leaves it empty.
  FreeEventList(Events);
  EXPECT_TRUE(Events.empty());
  for (const char* Name : {"A", "B", "C"})
    AddEventToList(Events, MakeEvent(Name));
  TKvActions Actions;
  for (const char* Name : {"X", "Y"}) {
    auto Action = MakeAction("FakeAction", "Fake Action", true);
    Action->Name = Name;
    AddActionToList(Actions, std::move(Action));
  }
  // Clears the set-up's entries, so the journal below holds the frees alone, in the order they
  // happened.
  World.Journal.clear();
  FreeEventList(Events);
  FreeActionList(Actions);
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(Actions.empty());
  EXPECT_EQ(World.Take(), "free A, free B, free C, free X, free Y");
}

// The real registries hold every type exactly once, in the order the lists and menus show,
// and each is found by its own caption and made by its own ID.
TEST_F(ModelTest, RealRegistriesHoldEveryTypeInOrder) {
  using TNames = std::vector<std::pair<std::string, std::string>>;  // ID, caption
  // Compared as a sequence, so a type that is added, removed or moved in the registry needs the
  // same change at the same place here.
  const TNames EventNames = {{"Countdown", "Countdown"},
                             {"OnTime", "On Time"},
                             {"WinampStops", "Winamp Stops"},
                             {"CPUUsage", "CPU Usage"},
                             {"NetworkUsage", "Network Usage"},
                             {"UserInactive", "User Inactive"},
                             {"BatteryLow", "Battery Low"},
                             {"Window", "Window"},
                             {"Process", "Process"},
                             {"PingStops", "Ping Stops"},
                             {"FileSizeLimit", "File Size Limit"},
                             {"Lid", "Lid"}};
  const TNames ActionNames = {{"Shutdown", "Shutdown"},
                              {"Reboot", "Reboot"},
                              {"Logoff", "Logoff"},
                              {"Lock", "Lock Workstation"},
                              {"Sleep", "Sleep"},
                              {"Hibernate", "Hibernate"},
                              {"Monitor", "Turn Off Monitor"},
                              {"ScreenSaver", "Screen Saver"},
                              {"Volume", "Volume"},
                              {"HangUp", "Hang Up"},
                              {"Alarm", "Alarm"},
                              {"Message", "Message"},
                              {"PlaySound", "Play Sound"},
                              {"RunProgram", "Run Program"},
                              {"OpenFile", "Open File"},
                              {"CloseWindow", "Close Window"},
                              {"KillProcess", "Kill Process"},
                              {"Utilities", "Utilities"}};

  TKvEvents EventTypes;
  // Registering has to replace the list's contents. This fake is counted in World.LiveEvents and
  // the real types are not, as they get only Ctx, so a count of 0 later shows that it was freed.
  AddEventToList(EventTypes, MakeEvent("stale"));
  RegisterEventTypes(EventTypes, Ctx);
  TNames Events;
  for (const auto& Type : EventTypes) {
    Events.emplace_back(Type->ID, Type->Caption);
    // Comparing pointers also catches two types with the same caption: the lookup returns one
    // object for both, so the check fails for the other.
    EXPECT_EQ(FindEventType(EventTypes, Type->Caption), Type.get());
    EXPECT_EQ(CreateEventByID(EventTypes, Type->ID)->Caption, Type->Caption);
  }
  EXPECT_EQ(Events, EventNames);
  EXPECT_EQ(World.LiveEvents, 0);  // what was in the list before is gone

  TKvActions ActionTypes;
  AddActionToList(ActionTypes, MakeAction("FakeAction", "Fake Action", true));
  RegisterActionTypes(ActionTypes, Ctx);
  TNames Actions;
  for (const auto& Type : ActionTypes) {
    Actions.emplace_back(Type->ID, Type->Caption);
    EXPECT_EQ(FindActionType(ActionTypes, Type->Caption), Type.get());
    EXPECT_EQ(CreateActionByID(ActionTypes, Type->ID)->Caption, Type->Caption);
  }
  EXPECT_EQ(Actions, ActionNames);
  EXPECT_EQ(World.LiveActions, 0);

  FreeEventList(EventTypes);
  FreeActionList(ActionTypes);
}

}  // namespace
