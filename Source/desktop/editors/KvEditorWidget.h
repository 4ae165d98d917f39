#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEditor.h"

// The editor interface on a borderless editor window. Controls are found by their object names
// (the names the event and action types use); each accessor works on the control kinds that
// carry that kind of value and raises for an unknown name or a kind that does not fit:
//  - GetInt/SetInt: UpDown position, spin box and slider value, combo-box index;
//  - GetText/SetText: line edit, combo-box text (edit text or the chosen entry), plain-text and
//    rich-text edit (as plain text), label; otherwise the widget's user property when it is text;
//  - GetChecked/SetChecked: check boxes and radio buttons (a checked radio button can be cleared);
//  - GetItems/SetItems: combo-box entries (an editable combo keeps its typed text).
class KvEditorWidget : public IKvEditor {
 public:
  explicit KvEditorWidget(std::unique_ptr<QWidget> Form);
  ~KvEditorWidget() override;

  int GetInt(const std::string& Control) const override;
  void SetInt(const std::string& Control, int Value) override;
  std::string GetText(const std::string& Control) const override;
  void SetText(const std::string& Control, const std::string& Value) override;
  bool GetChecked(const std::string& Control) const override;
  void SetChecked(const std::string& Control, bool Value) override;
  std::vector<std::string> GetItems(const std::string& Control) const override;
  void SetItems(const std::string& Control, const std::vector<std::string>& Items) override;

  // HostBox is a QWidget* (the dialog's group box). The window fills the box's layout (a
  // zero-margin QVBoxLayout is made when the box has none), takes the system's general UI font
  // family with its designed sizes, and is shown.
  void Dock(void* HostBox) override;
  void Undock() override;
  // The window's own visibility flag: true while docked and shown, whether or not the dialog
  // around it is on screen.
  bool IsVisible() const override;

  QWidget* widget() const { return Guard.data(); }
  // The named control, or an error naming it.
  QWidget* control(const std::string& Name) const;

 private:
  std::unique_ptr<QWidget> Owned;
  // Cleared when a host destroyed while the window was docked has taken the window with it.
  QPointer<QWidget> Guard;
};

// Registers the editor window class TForm for the item type TypeID.
template <class TForm>
void RegisterEditorForm(TKvEditorFactory& Factory, const std::string& TypeID) {
  Factory.Register(TypeID,
                   [] { return std::make_unique<KvEditorWidget>(std::make_unique<TForm>()); });
}

// The dialog font of a docked window: the system's general UI font family on the window and on
// every child that sets a font of its own, sizes and styles kept.
void ApplyDialogFontFamily(QWidget* Window);
