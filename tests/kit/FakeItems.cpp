#include "kit/FakeItems.h"

#include <algorithm>
#include <utility>

#include "engine/MyQueryStr.h"
#include "platform/Exception.h"

namespace {

std::string Join(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const auto& Line : Lines) {
    if (!Out.empty())
      Out += ", ";
    Out += Line;
  }
  return Out;
}

}  // namespace

int TFakeWorld::Count(const std::string& Line) const {
  return static_cast<int>(std::count(Journal.begin(), Journal.end(), Line));
}

std::string TFakeWorld::Take() {
  std::string Out = Join(Journal);
  Journal.clear();
  return Out;
}

TFakeEvent::TFakeEvent(const TKvContext& Context, TFakeWorld& AWorld, std::string ID,
                       std::string Caption)
    : TKvEventObject(Context, std::move(ID), std::move(Caption)), World(AWorld) {
  ++World.LiveEvents;
  ++World.EventsCreated;
}

TFakeEvent::~TFakeEvent() {
  World.Journal.push_back("free " + Name);
  --World.LiveEvents;
}

void TFakeEvent::SaveConfig(TQueryStr& Query) const {
  Query.WriteString("Name", Name);
  Query.WriteInteger("Interval", Interval);
  Query.WriteBool("OneShot", OneShot);
  Query.WriteString("StartError", StartError);
}

void TFakeEvent::LoadConfig(const TQueryStr& Query) {
  Name = Query.ReadString("Name");
  Interval = Query.ReadInteger("Interval");
  OneShot = Query.ReadBool("OneShot");
  StartError = Query.ReadString("StartError");
}

void TFakeEvent::Check() {
  auto It = World.Conditions.find(Name);
  const bool Level = It != World.Conditions.end() && It->second;
  if (OneShot && Level)
    Stop();
  SetTriggered(Level);
}

std::unique_ptr<TKvEventObject> TFakeEvent::Create() const {
  return std::make_unique<TFakeEvent>(Context, World, ID, Caption);
}

void TFakeEvent::Start() {
  World.Journal.push_back("start " + Name);
  if (!StartError.empty())
    throw Exception(StartError);
  Timer.SetInterval(Interval > 0 ? static_cast<std::uint32_t>(Interval) : 1000);
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TFakeEvent::Stop() {
  World.Journal.push_back("stop " + Name);
  Timer.SetEnabled(false);
  Active = false;
}

void TFakeEvent::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetText("Edit_Name", Name);
}

void TFakeEvent::EditorToConfig() {
  if (IKvEditor* E = Editor())
    Name = E->GetText("Edit_Name");
}

TFakeAction::TFakeAction(const TKvContext& Context, TFakeWorld& AWorld, std::string ID,
                         std::string Caption, bool CanRunDirectly, bool Terminal)
    : TKvActionObject(Context, std::move(ID), std::move(Caption), CanRunDirectly, Terminal),
      World(AWorld) {
  ++World.LiveActions;
  ++World.ActionsCreated;
}

TFakeAction::~TFakeAction() {
  World.Journal.push_back("free " + Name);
  --World.LiveActions;
}

void TFakeAction::SaveConfig(TQueryStr& Query) const {
  Query.WriteString("Name", Name);
  Query.WriteInteger("Outcome", Outcome);
  Query.WriteString("Error", Error);
}

void TFakeAction::LoadConfig(const TQueryStr& Query) {
  Name = Query.ReadString("Name");
  Outcome = Query.ReadInteger("Outcome");
  Error = Query.ReadString("Error");
}

std::unique_ptr<TKvActionObject> TFakeAction::Create() const {
  return std::make_unique<TFakeAction>(Context, World, ID, Caption, CanRunDirectly, Terminal);
}

void TFakeAction::Execute(TKvActionResult& Result) {
  World.Journal.push_back("exec " + Name);
  auto It = World.During.find(Name);
  if (It != World.During.end() && It->second) {
    // A copy: the script may replace the world's scripts or free this very action's run.
    std::function<void()> Script = It->second;
    Script();
  }
  if (!Error.empty())
    throw Exception(Error);
  if (Outcome != arContinue)
    Result = static_cast<TKvActionResult>(Outcome);
}

int TFakeEditor::GetInt(const std::string& Control) const {
  auto It = Ints.find(Control);
  return It == Ints.end() ? 0 : It->second;
}

std::string TFakeEditor::GetText(const std::string& Control) const {
  auto It = Texts.find(Control);
  return It == Texts.end() ? std::string() : It->second;
}

bool TFakeEditor::GetChecked(const std::string& Control) const {
  auto It = Checks.find(Control);
  return It != Checks.end() && It->second;
}

std::vector<std::string> TFakeEditor::GetItems(const std::string& Control) const {
  auto It = Items.find(Control);
  return It == Items.end() ? std::vector<std::string>() : It->second;
}

void TFakeEditors::Add(const std::string& TypeID) {
  Factory.Register(TypeID, [this] {
    auto Editor = std::make_unique<TFakeEditor>();
    Created.push_back(Editor.get());
    return std::unique_ptr<IKvEditor>(std::move(Editor));
  });
}

void TFakeUiPort::ShowAlarm() {
  ++Alarms;
  if (OnAlarm)
    OnAlarm();
}

TKvMessageChoice TFakeUiPort::ShowMessage(const TKvMessageRequest& Request) {
  Messages.push_back(Request);
  return OnMessage ? OnMessage(Request) : mcNone;
}

TPlannerRecorder::TPlannerRecorder(TKvPlanner& APlanner, TFakeProject& AProject)
    : Planner(APlanner), Project(AProject) {
  Planner.OnPrepare = [this] {
    Record("P", "P");
    Planner.Clear();
    Planner.SetLogic(Project.Logic);
    TKvActions Actions;
    for (const auto& Row : Project.Actions)
      Actions.push_back(CloneAction(*Row));
    Planner.SetActions(std::move(Actions));
    TKvEvents Events;
    for (const auto& Row : Project.Events)
      Events.push_back(CloneEvent(*Row));
    Planner.SetEvents(std::move(Events));
  };
  Planner.OnStarted = [this] { Record("S", "S"); };
  Planner.OnStopped = [this] { Record("T", "T"); };
  Planner.OnFinished = [this] { Record("F", "F"); };
  Planner.OnExit = [this] { Record("X", "X"); };
  Planner.OnMessage = [this](TKvMessageKind Kind, const std::string& Text) {
    const std::string Letter = Kind == mkWarning ? "W" : Kind == mkError ? "E" : "?";
    Record(Letter + "(" + Text + ")", Letter);
  };
}

void TPlannerRecorder::Record(const std::string& Call, const std::string& Letter) {
  Calls.push_back(Call);
  if (Hook)
    Hook(Letter);
}

std::string TPlannerRecorder::Take() {
  std::string Out = Join(Calls);
  Calls.clear();
  return Out;
}
