#include "desktop/dialogs/ItemsForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/DialogButtons.h"
#include "platform/Exception.h"
#include "platform/ExceptionReporter.h"
#include "system/MyModulesText.h"

namespace {

// The design client area and the configuration box within it.
constexpr int DesignWidth = 319;
constexpr int DesignHeight = 264;
constexpr int BoxWidth = 289;
constexpr int BoxHeight = 153;

[[noreturn]] void UnknownItemsType(TKvItemsType ItemsType) {
  throw Exception("Unknown Items Type = " + std::to_string(static_cast<int>(ItemsType)));
}

}  // namespace

TForm_Items::TForm_Items(TKvEvents& AEventTypes, TKvActions& AActionTypes,
                         IExceptionReporter& AReporter, QWidget* Parent)
    : QDialog(Parent, DialogWindowFlags),
      EventTypes(AEventTypes),
      ActionTypes(AActionTypes),
      Reporter(AReporter),
      FKeyPreview(*this, [this](const QKeyEvent& Key) {
        if (Key.key() != Qt::Key_Escape)
          return false;
        done(mrCancel);
        return true;
      }) {
  setObjectName("Form_Items");

  ComboBox_Items = new QComboBox(this);
  ComboBox_Items->setObjectName("ComboBox_Items");
  ComboBox_Items->setEditable(false);
  ComboBox_Items->setMaxVisibleItems(11);
  // Styles that pop the list up over the current entry ignore the number of visible rows.
  ComboBox_Items->setStyleSheet("QComboBox { combobox-popup: 0; }");
  QFont Face = ComboBox_Items->font();
  Face.setPixelSize(13);
  ComboBox_Items->setFont(Face);

  GroupBox_Config = new QGroupBox("Configuration:", this);
  GroupBox_Config->setObjectName("GroupBox_Config");
  GroupBox_Config->setMinimumSize(BoxWidth, BoxHeight);
  auto* BoxLayout = new QVBoxLayout(GroupBox_Config);
  BoxLayout->setContentsMargins(0, 0, 0, 0);
  BoxLayout->setSpacing(0);

  const TSaveCancelRow Buttons = MakeSaveCancelRow(this);
  BitBtn_Save = Buttons.Save;
  BitBtn_Cancel = Buttons.Cancel;

  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(15, 12, 15, 12);
  Main->addWidget(ComboBox_Items);
  Main->addWidget(GroupBox_Config, 1);
  Main->addLayout(Buttons.Row);

  // A user's choice only: filling and selecting from code show the editor themselves.
  connect(ComboBox_Items, &QComboBox::activated, this,
          [this](int) { RunGuarded(Reporter, [this] { ComboBox_ItemsChange(); }); });
  connect(BitBtn_Save, &QPushButton::clicked, this,
          [this] { RunGuarded(Reporter, [this] { BitBtn_SaveClick(); }); });
  connect(BitBtn_Cancel, &QPushButton::clicked, this,
          [this] { RunGuarded(Reporter, [this] { BitBtn_CancelClick(); }); });

  // FormCreate
  FLastActionIndex = 0;
  FLastEventIndex = 0;
  FitFixedSize(*this, QSize(DesignWidth, DesignHeight));
}

TForm_Items::~TForm_Items() {
  FKeyPreview.SetActive(false);
  // The editor windows belong to their items; Qt would delete a docked one with the box.
  RunGuarded(Reporter, [this] { HideConfig(); });
}

void TForm_Items::Setup(bool Editing, TKvItemsType ItemsType) {
  HideConfig();
  FillList(ItemsType);
  FEditing = Editing;
  ComboBox_Items->setEnabled(!Editing);
  const bool Actions = ItemsType == itActions;
  if (Editing) {
    BitBtn_Save->setText("Save");
    setWindowTitle(Actions ? "Edit Action" : "Edit Event");
  } else {
    BitBtn_Save->setText("Add");
    setWindowTitle(Actions ? "Add Action" : "Add Event");
  }
}

void TForm_Items::FillList(TKvItemsType ItemsType) {
  FItemsType = ItemsType;
  ComboBox_Items->clear();
  QStringList Captions;
  switch (ItemsType) {
    case itActions:
      for (const auto& Action : ActionTypes)
        Captions << QString::fromStdString(Action->Caption);
      break;
    case itEvents:
      for (const auto& Event : EventTypes)
        Captions << QString::fromStdString(Event->Caption);
      break;
    default:
      UnknownItemsType(ItemsType);
  }
  ComboBox_Items->addItems(Captions);
  SelectIndex(ItemsType == itActions ? FLastActionIndex : FLastEventIndex);
}

void TForm_Items::LoadAction(TKvActionObject& Action) {
  if (FItemsType != itActions)
    throw Exception("Items Type must be set to Actions");
  Action.ConfigToEditor();
  SelectCaption(Action.Caption);
}

void TForm_Items::LoadEvent(TKvEventObject& Event) {
  if (FItemsType != itEvents)
    throw Exception("Items Type must be set to Events");
  Event.ConfigToEditor();
  SelectCaption(Event.Caption);
}

TKvActionObject* TForm_Items::GetSelectedAction() const {
  if (FItemsType != itActions)
    return nullptr;
  const std::string Caption = GetSelectedCaption();
  TKvActionObject* Found = nullptr;
  for (const auto& Action : ActionTypes)
    if (Action->Caption == Caption)
      Found = Action.get();
  return Found;
}

TKvEventObject* TForm_Items::GetSelectedEvent() const {
  if (FItemsType != itEvents)
    return nullptr;
  const std::string Caption = GetSelectedCaption();
  TKvEventObject* Found = nullptr;
  for (const auto& Event : EventTypes)
    if (Event->Caption == Caption)
      Found = Event.get();
  return Found;
}

std::string TForm_Items::GetSelectedCaption() const {
  return ComboBox_Items->currentText().toStdString();
}

int TForm_Items::GetSelectedIndex() const {
  return ComboBox_Items->currentIndex();
}

void TForm_Items::SelectIndex(int Index) {
  ComboBox_Items->setCurrentIndex(Index);
  ShowSelected();
}

void TForm_Items::SelectCaption(const std::string& Caption) {
  for (int I = 0; I < ComboBox_Items->count(); ++I) {
    if (SameText(ComboBox_Items->itemText(I).toStdString(), Caption)) {
      ComboBox_Items->setCurrentIndex(I);
      break;
    }
  }
  ShowSelected();
}

void TForm_Items::ShowSelected() {
  ShowConfig();
}

void TForm_Items::ShowConfig() {
  HideConfig();
  switch (FItemsType) {
    case itActions:
      if (TKvActionObject* Action = GetSelectedAction())
        Action->ShowEditor(GroupBox_Config);
      break;
    case itEvents:
      if (TKvEventObject* Event = GetSelectedEvent())
        Event->ShowEditor(GroupBox_Config);
      break;
    default:
      UnknownItemsType(FItemsType);
  }
  FitEditor();
  OrderTabs();
}

void TForm_Items::HideConfig() {
  for (const auto& Action : ActionTypes) {
    if (Action->EditorVisible()) {
      Action->EditorToConfig();
      Action->HideEditor();
    }
  }
  for (const auto& Event : EventTypes) {
    if (Event->EditorVisible()) {
      Event->EditorToConfig();
      Event->HideEditor();
    }
  }
}

void TForm_Items::FitEditor() {
  // The editor's size hint counts once its own layout has taken the fonts docking gave it.
  for (QWidget* Editor : GroupBox_Config->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QLayout* EditorLayout = Editor->layout())
      EditorLayout->activate();
  // The box's design size is its least; an explicit minimum would hide the editor's hint.
  GroupBox_Config->setMinimumSize(
      GroupBox_Config->minimumSize().expandedTo(GroupBox_Config->sizeHint()));
  FitFixedSize(*this, size());
}

void TForm_Items::OrderTabs() {
  // A docked window's controls join the end of the dialog's chain: put them between the type
  // list and the buttons, in their own order.
  std::vector<QWidget*> Chain{ComboBox_Items};
  for (QWidget* Editor : GroupBox_Config->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    for (QWidget* W = Editor->nextInFocusChain(); W != Editor && Editor->isAncestorOf(W);
         W = W->nextInFocusChain()) {
      if ((W->focusPolicy() & Qt::TabFocus) && !W->focusProxy())
        Chain.push_back(W);
    }
  }
  Chain.push_back(BitBtn_Save);
  Chain.push_back(BitBtn_Cancel);
  for (std::size_t I = 1; I < Chain.size(); ++I)
    setTabOrder(Chain[I - 1], Chain[I]);
}

void TForm_Items::FormShow() {
  if (CenterForm)
    CenterForm(*this);
}

void TForm_Items::FormHide() {
  HideConfig();
  if (FItemsType == itActions)
    FLastActionIndex = GetSelectedIndex();
  else if (FItemsType == itEvents)
    FLastEventIndex = GetSelectedIndex();
}

void TForm_Items::ComboBox_ItemsChange() {
  ShowSelected();
}

void TForm_Items::BitBtn_SaveClick() {
  done(mrOk);
}

void TForm_Items::BitBtn_CancelClick() {
  done(mrCancel);
}

void TForm_Items::done(int Result) {
  bool Hidden = false;
  RunGuarded(Reporter, [this, &Hidden] {
    FormHide();
    Hidden = true;
  });
  // Values that could not be taken from the editor must not reach the project.
  QDialog::done(Hidden ? Result : mrCancel);
}

void TForm_Items::reject() {
  done(mrCancel);
}

void TForm_Items::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A restore from minimised is not a new showing.
  if (Event->spontaneous())
    return;
  FKeyPreview.SetActive(true);
  RunGuarded(Reporter, [this] { FormShow(); });
}

void TForm_Items::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!Event->spontaneous())
    FKeyPreview.SetActive(false);
}
