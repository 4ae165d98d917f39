#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "desktop/dialogs/DialogKeyPreview.h"
#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"

class IExceptionReporter;
class QComboBox;
class QGroupBox;
class QPushButton;

// Which kind of item the Items dialog lists.
enum TKvItemsType : std::uint8_t {
  itActions = 1,
  itEvents = 2,
};

// The dialog results the callers compare with. Qt's own Rejected is 0, so every way of
// cancelling is mapped to mrCancel explicitly.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// The modal dialog that adds one event or action to the project or edits one row of it. It
// lists the types of one kind and docks the chosen type's editor window, the registry
// prototype's own, into GroupBox_Config. It owns no editor window: each goes back to its item
// before the dialog closes. GUI thread only.
class TForm_Items : public QDialog {
  Q_OBJECT

 public:
  TForm_Items(TKvEvents& EventTypes, TKvActions& ActionTypes, IExceptionReporter& Reporter,
              QWidget* Parent = nullptr);
  // Gives a docked editor window back to its item first.
  ~TForm_Items() override;

  QComboBox* ComboBox_Items = nullptr;
  QGroupBox* GroupBox_Config = nullptr;
  QPushButton* BitBtn_Save = nullptr;
  QPushButton* BitBtn_Cancel = nullptr;

  bool FEditing = false;
  // None of the two kinds until the first FillList.
  TKvItemsType FItemsType = static_cast<TKvItemsType>(0);
  int FLastActionIndex = 0;
  int FLastEventIndex = 0;

  // Places the dialog whenever it is shown; the main window centres it over itself.
  std::function<void(QWidget& Form)> CenterForm;

  void Setup(bool Editing, TKvItemsType ItemsType);
  void FillList(TKvItemsType ItemsType);
  // The item's settings into its editor window, and its type selected.
  void LoadAction(TKvActionObject& Action);
  void LoadEvent(TKvEventObject& Event);
  // The registry's prototype named exactly by the type list's text (the last such), or none.
  TKvActionObject* GetSelectedAction() const;
  TKvEventObject* GetSelectedEvent() const;
  std::string GetSelectedCaption() const;
  int GetSelectedIndex() const;
  void SelectIndex(int Index);
  // The first entry equal to Caption, ASCII case ignored; the selection stays when none is.
  void SelectCaption(const std::string& Caption);
  void ShowSelected();
  // Gives back the docked editor window, then docks the chosen type's.
  void ShowConfig();
  // Every docked editor window's values into its prototype, then the window undocked.
  void HideConfig();

  void FormShow();
  void FormHide();
  void ComboBox_ItemsChange();
  void BitBtn_SaveClick();
  void BitBtn_CancelClick();

  // Every way the dialog ends passes here: the editor's values go to its prototype and the
  // type is remembered, whatever the result.
  void done(int Result) override;
  // Esc and the title-bar close.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  // The dialog keeps a fixed size, grown once an editor needs more room; it never shrinks.
  void FitEditor();
  // Tab runs from the type list through the docked editor's controls to Add/Save and Cancel.
  void OrderTabs();

  TKvEvents& EventTypes;
  TKvActions& ActionTypes;
  IExceptionReporter& Reporter;
  // Esc reaches the dialog first, a docked editor's fields included.
  TDialogKeyPreview FKeyPreview;
};
