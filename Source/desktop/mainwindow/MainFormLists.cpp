// The main window's project lists and item commands: the rows, the six project operations, and
// adding, editing, removing and moving rows through the Items dialog.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <utility>

#include "desktop/KorvaneApp.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/ItemsForm.h"
#include "desktop/editors/ActionEditorKit.h"
#include "desktop/mainwindow/MainForm.h"
#include "engine/MyKvProject.h"
#include "engine/MyPresets.h"
#include "platform/Exception.h"

namespace {

// Where a row keeps what no column shows: its settings text (bytes) and its own number.
constexpr int SettingsRole = Qt::UserRole;
constexpr int RowIdRole = Qt::UserRole + 1;
// The events' run-time status column.
constexpr int StatusColumn = 2;

std::string RowSettings(const QTreeWidgetItem& Row) {
  const QByteArray Bytes = Row.data(0, SettingsRole).toByteArray();
  return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

int SelectedIndex(const QTreeWidget* List) {
  const QList<QTreeWidgetItem*> Selected = List->selectedItems();
  return Selected.isEmpty() ? -1 : List->indexOfTopLevelItem(Selected.first());
}

int IndexOfRowId(const QTreeWidget* List, std::uint64_t Id) {
  for (int I = 0; I < List->topLevelItemCount(); ++I)
    if (List->topLevelItem(I)->data(0, RowIdRole).toULongLong() == Id)
      return I;
  return -1;
}

QTreeWidgetItem* MakeRow(const QStringList& Texts, const std::string& Settings, std::uint64_t Id) {
  auto* Row = new QTreeWidgetItem(Texts);
  Row->setData(0, SettingsRole,
               QByteArray(Settings.data(), static_cast<qsizetype>(Settings.size())));
  Row->setData(0, RowIdRole, QVariant::fromValue<qulonglong>(Id));
  return Row;
}

QTreeWidgetItem* EventRow(const TKvEventObject& Event, std::uint64_t Id) {
  return MakeRow(
      {QString::fromStdString(Event.Caption), QString::fromStdString(Event.GetDescription()),
       QString::fromStdString(Event.GetStatus())},
      Event.GetConfigString(), Id);
}

QTreeWidgetItem* ActionRow(const TKvActionObject& Action, std::uint64_t Id) {
  return MakeRow(
      {QString::fromStdString(Action.Caption), QString::fromStdString(Action.GetDescription())},
      Action.GetConfigString(), Id);
}

// Row at Index (appended when below 0 or past the end); its index.
int InsertRow(QTreeWidget* List, QTreeWidgetItem* Row, int Index) {
  const int Count = List->topLevelItemCount();
  // Qt ignores an insert past the end, and the row would be lost.
  const int At = Index < 0 || Index > Count ? Count : Index;
  List->insertTopLevelItem(At, Row);
  return At;
}

void DeleteRow(QTreeWidget* List, int Index) {
  if (Index < 0 || Index >= List->topLevelItemCount())
    return;
  QTreeWidgetItem* Row = List->topLevelItem(Index);
  const bool WasSelected = Row->isSelected();
  delete List->takeTopLevelItem(Index);
  // The view would select a neighbour, and the next Del would remove that one too.
  if (WasSelected)
    List->clearSelection();
}

// All rows at once: the view takes them in one insertion and lays itself out once.
void ReplaceRows(QTreeWidget* List, const QList<QTreeWidgetItem*>& Rows) {
  List->setUpdatesEnabled(false);
  List->clear();
  List->addTopLevelItems(Rows);
  List->setUpdatesEnabled(true);
}

enum class TGlyph { Add, Remove, Up, Down };

// The list buttons' glyphs, drawn here.
QIcon ListGlyph(TGlyph Kind) {
  QPixmap Image(16, 16);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  switch (Kind) {
    case TGlyph::Add:
      Painter.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap));
      Painter.drawLine(QPointF(8, 3), QPointF(8, 13));
      Painter.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case TGlyph::Remove:
      Painter.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
      Painter.drawLine(QPointF(4, 4), QPointF(12, 12));
      Painter.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case TGlyph::Up:
    case TGlyph::Down: {
      QPainterPath Arrow;
      const bool Up = Kind == TGlyph::Up;
      Arrow.moveTo(8, Up ? 2 : 14);
      Arrow.lineTo(14, Up ? 9 : 7);
      Arrow.lineTo(10, Up ? 9 : 7);
      Arrow.lineTo(10, Up ? 14 : 2);
      Arrow.lineTo(6, Up ? 14 : 2);
      Arrow.lineTo(6, Up ? 9 : 7);
      Arrow.lineTo(2, Up ? 9 : 7);
      Arrow.closeSubpath();
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(QColor(0, 0, 160));
      Painter.drawPath(Arrow);
      break;
    }
  }
  return QIcon(Image);
}

// The mouse on a list's client area: a press on empty space clears the selection, a completed
// left click and a left double click reach the window's handlers once the mouse is done.
class TListMouse : public QObject {
 public:
  TListMouse(QTreeWidget* AList, IExceptionReporter& AReporter, std::function<void()> AClick,
             std::function<void()> ADblClick)
      : QObject(AList),
        List(AList),
        Viewport(AList->viewport()),
        Reporter(AReporter),
        Click(std::move(AClick)),
        DblClick(std::move(ADblClick)) {
    Viewport->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Compared with the pointer kept: the list may be half destroyed when its last events come.
    if (Watched != Viewport)
      return false;
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
        ClearOnEmpty(*static_cast<QMouseEvent*>(Event));
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
          Later(Click);
        break;
      case QEvent::MouseButtonDblClick:
        ClearOnEmpty(*static_cast<QMouseEvent*>(Event));
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
          Later(DblClick);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The view keeps its selection when a press hits no row; the list control did not.
  void ClearOnEmpty(const QMouseEvent& Mouse) {
    if (List->itemAt(Mouse.position().toPoint()) == nullptr)
      List->clearSelection();
  }
  // A modal dialog opened inside the mouse handler would leave the view pressed.
  void Later(const std::function<void()>& Handler) {
    QTimer::singleShot(0, this, [this, Handler] { RunGuarded(Reporter, Handler); });
  }

  QTreeWidget* List;
  QWidget* Viewport;
  IExceptionReporter& Reporter;
  std::function<void()> Click;
  std::function<void()> DblClick;
};

// The six project operations for the presets.
class TMainProjectHost final : public IKvProjectHost {
 public:
  explicit TMainProjectHost(TForm_Main& AMain) : Main(AMain) {}
  TKvLogic GetLogic() const override { return Main.GetLogic(); }
  void SetLogic(TKvLogic Value) override { Main.SetLogic(Value); }
  TKvEvents GetEvents() const override {
    TKvEvents Events;
    Main.GetEvents(Events);
    return Events;
  }
  TKvActions GetActions() const override {
    TKvActions Actions;
    Main.GetActions(Actions);
    return Actions;
  }
  void SetEvents(const TKvEvents& Events) override { Main.SetEvents(Events); }
  void SetActions(const TKvActions& Actions) override { Main.SetActions(Actions); }

 private:
  TForm_Main& Main;
};

// The presets' boxes, titled "Korvane", their texts plain with CR breaking lines.
class TPresetPromptBoxes final : public IKvPresetPrompts {
 public:
  explicit TPresetPromptBoxes(QWidget* AParent) : Parent(AParent) {}
  TKvPromptAnswer Confirm(const std::string& Text) override {
    QString Shown = QString::fromStdString(Text);
    Shown.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox Box(QMessageBox::Question, "Korvane", Shown,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Parent);
    Box.setTextFormat(Qt::PlainText);
    Box.setDefaultButton(QMessageBox::No);
    Box.setEscapeButton(QMessageBox::Cancel);
    switch (Box.exec()) {
      case QMessageBox::Yes:
        return paYes;
      case QMessageBox::No:
        return paNo;
      default:
        return paCancel;
    }
  }
  void Warning(const std::string& Text) override {
    WarningBox(Parent, QString::fromStdString(Text));
  }

 private:
  QWidget* Parent;
};

QAction* MakeMenuItem(QWidget* Owner, const char* Name, const char* Caption,
                      const QList<QKeySequence>& Keys) {
  auto* Item = new QAction(Caption, Owner);
  Item->setObjectName(Name);
  Item->setShortcuts(Keys);
  // The keys belong to the list that has the focus.
  Item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return Item;
}

}  // namespace

void TForm_Main::SetupProjectLists() {
  if (Form_Items != nullptr)
    return;
  IExceptionReporter& Reporter = Globals.Reporter;
  auto Guarded = [&Reporter](std::function<void()> Body) {
    return [&Reporter, Body = std::move(Body)] { RunGuarded(Reporter, Body); };
  };

  struct TSide {
    QTreeWidget* List;
    QMenu* Menu;
    QAction** Items[6];
    const char* Names[6];
    std::function<void()> Commands[6];
    QToolButton* Buttons[4];
    std::function<void()> Popup;
    std::function<void()> Click;
    std::function<void()> DblClick;
  };
  const TSide Sides[] = {
      {LV_Events,
       PM_Events,
       {&MI_EventsAddNew, &MI_EventsEdit, &MI_EventsRemove, &MI_EventsRemoveAll, &MI_EventsMoveUp,
        &MI_EventsMoveDown},
       {"MI_EventsAddNew", "MI_EventsEdit", "MI_EventsRemove", "MI_EventsRemoveAll",
        "MI_EventsMoveUp", "MI_EventsMoveDown"},
       {[this] { AddNewEvent(); }, [this] { EditSelectedEvent(); },
        [this] { RemoveSelectedEvent(); }, [this] { SetEvents({}); }, [this] { MoveEventUp(); },
        [this] { MoveEventDown(); }},
       {SB_EventAdd, SB_EventRemove, SB_EventUp, SB_EventDown},
       [this] { PM_EventsPopup(); },
       [this] { LV_EventsClick(); },
       [this] { LV_EventsDblClick(); }},
      {LV_Actions,
       PM_Actions,
       {&MI_ActionsAddNew, &MI_ActionsEdit, &MI_ActionsRemove, &MI_ActionsRemoveAll,
        &MI_ActionsMoveUp, &MI_ActionsMoveDown},
       {"MI_ActionsAddNew", "MI_ActionsEdit", "MI_ActionsRemove", "MI_ActionsRemoveAll",
        "MI_ActionsMoveUp", "MI_ActionsMoveDown"},
       {[this] { AddNewAction(); }, [this] { EditSelectedAction(); },
        [this] { RemoveSelectedAction(); }, [this] { SetActions({}); }, [this] { MoveActionUp(); },
        [this] { MoveActionDown(); }},
       {SB_ActionAdd, SB_ActionRemove, SB_ActionUp, SB_ActionDown},
       [this] { PM_ActionsPopup(); },
       [this] { LV_ActionsClick(); },
       [this] { LV_ActionsDblClick(); }},
  };
  const char* const Captions[6] = {"Add New",    "Edit",    "Remove",
                                   "Remove All", "Move Up", "Move Down"};
  const QList<QKeySequence> Keys[6] = {
      {QKeySequence(Qt::Key_Insert)},
      {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
      {QKeySequence(Qt::Key_Delete)},
      {QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {QKeySequence(Qt::CTRL | Qt::Key_Up)},
      {QKeySequence(Qt::CTRL | Qt::Key_Down)},
  };
  const TGlyph Glyphs[4] = {TGlyph::Add, TGlyph::Remove, TGlyph::Up, TGlyph::Down};
  // The buttons do what Add New, Remove, Move Up and Move Down do.
  const int ButtonCommands[4] = {0, 2, 4, 5};

  for (const TSide& Side : Sides) {
    for (int I = 0; I < 6; ++I) {
      QAction* Item = MakeMenuItem(Side.List, Side.Names[I], Captions[I], Keys[I]);
      connect(Item, &QAction::triggered, this, Guarded(Side.Commands[I]));
      *Side.Items[I] = Item;
      Side.Menu->addAction(Item);
      if (I == 3)
        Side.Menu->addSeparator();
    }
    connect(Side.Menu, &QMenu::aboutToShow, this, Guarded(Side.Popup));
    Side.List->setContextMenuPolicy(Qt::CustomContextMenu);
    QTreeWidget* List = Side.List;
    QMenu* Menu = Side.Menu;
    connect(List, &QWidget::customContextMenuRequested, this,
            [List, Menu](const QPoint& At) { Menu->popup(List->viewport()->mapToGlobal(At)); });
    for (int I = 0; I < 4; ++I) {
      Side.Buttons[I]->setIcon(ListGlyph(Glyphs[I]));
      connect(Side.Buttons[I], &QToolButton::clicked, this,
              Guarded(Side.Commands[ButtonCommands[I]]));
    }
    new TListMouse(Side.List, Reporter, Side.Click, Side.DblClick);
  }
  SetListMenusAvailable(true);

  Form_Items = new TForm_Items(Globals.EventTypes, Globals.ActionTypes, Reporter, this);
  Form_Items->CenterForm = [this](QWidget& Form) { CenterForm(Form); };
}

void TForm_Main::SetListMenusAvailable(bool Available) {
  const std::pair<QTreeWidget*, QMenu*> Lists[] = {{LV_Events, PM_Events},
                                                   {LV_Actions, PM_Actions}};
  for (const auto& [List, Menu] : Lists) {
    List->setContextMenuPolicy(Available ? Qt::CustomContextMenu : Qt::NoContextMenu);
    for (QAction* Item : Menu->actions()) {
      if (Item->isSeparator())
        continue;
      if (Available)
        List->addAction(Item);
      else
        List->removeAction(Item);
    }
  }
}

// -------------------------------------------------------------------------------------------
// Project operations

TKvLogic TForm_Main::GetLogic() const {
  return static_cast<TKvLogic>(CB_Logic->currentData().toInt());
}

void TForm_Main::SetLogic(TKvLogic Logic) {
  const int Index = CB_Logic->findData(static_cast<int>(Logic));
  if (Index < 0)
    throw Exception("Unknown logic selected: " + std::to_string(static_cast<int>(Logic)));
  CB_Logic->setCurrentIndex(Index);
}

void TForm_Main::GetEvents(TKvEvents& Events) const {
  Events.clear();
  for (int I = 0; I < LV_Events->topLevelItemCount(); ++I)
    if (const TKvEventObject* Event = GetEventItem(I))
      AddEventToList(Events, CloneEvent(*Event));
}

void TForm_Main::GetActions(TKvActions& Actions) const {
  Actions.clear();
  for (int I = 0; I < LV_Actions->topLevelItemCount(); ++I)
    if (const TKvActionObject* Action = GetActionItem(I))
      AddActionToList(Actions, CloneAction(*Action));
}

void TForm_Main::SetEvents(const TKvEvents& Events) {
  ++FProjectGeneration;
  QList<QTreeWidgetItem*> Rows;
  Rows.reserve(static_cast<qsizetype>(Events.size()));
  for (const auto& Event : Events)
    if (Event != nullptr)
      Rows.append(EventRow(*Event, ++FLastRowId));
  ReplaceRows(LV_Events, Rows);
  if (!Rows.isEmpty())
    HideAddEventPanel();
}

void TForm_Main::SetActions(const TKvActions& Actions) {
  ++FProjectGeneration;
  QList<QTreeWidgetItem*> Rows;
  Rows.reserve(static_cast<qsizetype>(Actions.size()));
  for (const auto& Action : Actions)
    if (Action != nullptr)
      Rows.append(ActionRow(*Action, ++FLastRowId));
  ReplaceRows(LV_Actions, Rows);
  if (!Rows.isEmpty())
    HideAddActionPanel();
}

IKvProjectHost& TForm_Main::ProjectHost() {
  if (!FProjectHost)
    FProjectHost = std::make_shared<TMainProjectHost>(*this);
  return *FProjectHost;
}

TKvPresets& TForm_Main::Presets() {
  if (!FPresets) {
    FPresetPrompts = std::make_shared<TPresetPromptBoxes>(this);
    FPresets = std::make_shared<TKvPresets>(Globals.PresetsDir, Globals.EventTypes,
                                            Globals.ActionTypes, ProjectHost(), *FPresetPrompts);
  }
  return *FPresets;
}

void TForm_Main::LoadDefaultPreset() {
  Presets().LoadDefaultPreset();
}

void TForm_Main::SaveDefaultPreset() {
  Presets().SaveDefaultPreset();
}

// -------------------------------------------------------------------------------------------
// Rows

int TForm_Main::AddEventItem(const TKvEventObject* Event, int Index) {
  if (Event == nullptr)
    return -1;
  const int Row = InsertRow(LV_Events, EventRow(*Event, ++FLastRowId), Index);
  HideAddEventPanel();
  return Row;
}

int TForm_Main::AddActionItem(const TKvActionObject* Action, int Index) {
  if (Action == nullptr)
    return -1;
  const int Row = InsertRow(LV_Actions, ActionRow(*Action, ++FLastRowId), Index);
  HideAddActionPanel();
  return Row;
}

TKvEventObject* TForm_Main::GetEventItem(int Index) const {
  if (Index < 0 || Index >= LV_Events->topLevelItemCount())
    return nullptr;
  const QTreeWidgetItem& Row = *LV_Events->topLevelItem(Index);
  TKvEventObject* Event = FindEventType(Globals.EventTypes, Row.text(0).toStdString());
  if (Event != nullptr)
    Event->SetConfigString(RowSettings(Row));
  return Event;
}

TKvActionObject* TForm_Main::GetActionItem(int Index) const {
  if (Index < 0 || Index >= LV_Actions->topLevelItemCount())
    return nullptr;
  const QTreeWidgetItem& Row = *LV_Actions->topLevelItem(Index);
  TKvActionObject* Action = FindActionType(Globals.ActionTypes, Row.text(0).toStdString());
  if (Action != nullptr)
    Action->SetConfigString(RowSettings(Row));
  return Action;
}

void TForm_Main::DeleteEventItem(int Index) {
  DeleteRow(LV_Events, Index);
}

void TForm_Main::DeleteActionItem(int Index) {
  DeleteRow(LV_Actions, Index);
}

void TForm_Main::RemoveSelectedEvent() {
  DeleteEventItem(SelectedIndex(LV_Events));
}

void TForm_Main::RemoveSelectedAction() {
  DeleteActionItem(SelectedIndex(LV_Actions));
}

// -------------------------------------------------------------------------------------------
// Adding and editing through the Items dialog

void TForm_Main::AddNewEvent() {
  SetupProjectLists();
  // One showing at a time: the dialog's own loop may run this again.
  if (Form_Items->isVisible())
    return;
  Form_Items->Setup(false, itEvents);
  // Only an explicit Add counts: closing by any other way, or the program ending the loop,
  // adds nothing.
  if (Form_Items->exec() != mrOk)
    return;
  AddEventItem(Form_Items->GetSelectedEvent(), -1);
}

void TForm_Main::AddNewAction() {
  SetupProjectLists();
  if (Form_Items->isVisible())
    return;
  Form_Items->Setup(false, itActions);
  if (Form_Items->exec() != mrOk)
    return;
  AddActionItem(Form_Items->GetSelectedAction(), -1);
}

void TForm_Main::EditSelectedEvent() {
  SetupProjectLists();
  if (Form_Items->isVisible())
    return;
  const int Index = SelectedIndex(LV_Events);
  TKvEventObject* Item = GetEventItem(Index);
  if (Item == nullptr)
    return;
  const std::uint64_t RowId = LV_Events->topLevelItem(Index)->data(0, RowIdRole).toULongLong();
  const std::uint64_t Generation = FProjectGeneration;
  Form_Items->Setup(true, itEvents);
  Form_Items->LoadEvent(*Item);
  if (Form_Items->exec() != mrOk)
    return;
  const TKvEventObject* Edited = Form_Items->GetSelectedEvent();
  // The dialog's loop serves other requests: a project loaded meanwhile, or the row gone,
  // leaves the edit nowhere to go.
  const int Now = IndexOfRowId(LV_Events, RowId);
  if (Edited == nullptr || Generation != FProjectGeneration || Now < 0)
    return;
  DeleteEventItem(Now);
  AddEventItem(Edited, Now);
  LV_Events->clearSelection();
}

void TForm_Main::EditSelectedAction() {
  SetupProjectLists();
  if (Form_Items->isVisible())
    return;
  const int Index = SelectedIndex(LV_Actions);
  TKvActionObject* Item = GetActionItem(Index);
  if (Item == nullptr)
    return;
  const std::uint64_t RowId = LV_Actions->topLevelItem(Index)->data(0, RowIdRole).toULongLong();
  const std::uint64_t Generation = FProjectGeneration;
  Form_Items->Setup(true, itActions);
  Form_Items->LoadAction(*Item);
  if (Form_Items->exec() != mrOk)
    return;
  const TKvActionObject* Edited = Form_Items->GetSelectedAction();
  const int Now = IndexOfRowId(LV_Actions, RowId);
  if (Edited == nullptr || Generation != FProjectGeneration || Now < 0)
    return;
  DeleteActionItem(Now);
  AddActionItem(Edited, Now);
  LV_Actions->clearSelection();
}

// -------------------------------------------------------------------------------------------
// Moving

void TForm_Main::MoveEventUp() {
  if (const int I = SelectedIndex(LV_Events); I >= 0)
    ListViewMoveItem(LV_Events, I, I - 1);
}

void TForm_Main::MoveEventDown() {
  if (const int I = SelectedIndex(LV_Events); I >= 0)
    ListViewMoveItem(LV_Events, I, I + 1);
}

void TForm_Main::MoveActionUp() {
  if (const int I = SelectedIndex(LV_Actions); I >= 0)
    ListViewMoveItem(LV_Actions, I, I - 1);
}

void TForm_Main::MoveActionDown() {
  if (const int I = SelectedIndex(LV_Actions); I >= 0)
    ListViewMoveItem(LV_Actions, I, I + 1);
}

// -------------------------------------------------------------------------------------------
// New project

void TForm_Main::NewProject() {
  TKvPlanner& Planner = *Globals.Planner;
  Planner.Stop();
  QCoreApplication::processEvents();
  // What was waiting may have started the planner again.
  if (Planner.IsRunning())
    Planner.Stop();
  SetEvents({});
  SetActions({});
  Panel_AddEvent->show();
  Panel_AddAction->show();
  FormResize();
}

// -------------------------------------------------------------------------------------------
// Mouse and menus

void TForm_Main::LV_EventsClick() {
  if (!Panel_AddEvent->isHidden())
    AddNewEvent();
}

void TForm_Main::LV_ActionsClick() {
  if (!Panel_AddAction->isHidden())
    AddNewAction();
}

void TForm_Main::LV_EventsDblClick() {
  if (Globals.Planner->IsRunning())
    return;
  if (SelectedIndex(LV_Events) >= 0)
    EditSelectedEvent();
  else
    AddNewEvent();
}

void TForm_Main::LV_ActionsDblClick() {
  if (Globals.Planner->IsRunning())
    return;
  if (SelectedIndex(LV_Actions) >= 0)
    EditSelectedAction();
  else
    AddNewAction();
}

void TForm_Main::PM_EventsPopup() {
  MI_EventsEdit->setEnabled(SelectedIndex(LV_Events) >= 0);
}

void TForm_Main::PM_ActionsPopup() {
  MI_ActionsEdit->setEnabled(SelectedIndex(LV_Actions) >= 0);
}
