#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An item's editor window, as the engine sees it: controls named as in their window, read and
// written through typed accessors. The desktop implements it on widgets; the engine never sees a
// widget.
class IKvEditor {
 public:
  virtual ~IKvEditor() = default;

  // Up-down positions, combo-box indexes, spin values.
  virtual int GetInt(const std::string& Control) const = 0;
  virtual void SetInt(const std::string& Control, int Value) = 0;
  // Edit, combo-box and memo texts (UTF-8).
  virtual std::string GetText(const std::string& Control) const = 0;
  virtual void SetText(const std::string& Control, const std::string& Value) = 0;
  // Check boxes and radio buttons.
  virtual bool GetChecked(const std::string& Control) const = 0;
  virtual void SetChecked(const std::string& Control, bool Value) = 0;
  // The rows of a list-like control (combo box items).
  virtual std::vector<std::string> GetItems(const std::string& Control) const = 0;
  virtual void SetItems(const std::string& Control, const std::vector<std::string>& Items) = 0;

  // Docks the window into a host box of a dialog (opaque to the engine) and shows it.
  virtual void Dock(void* HostBox) = 0;
  // Hides the window and detaches it from its host.
  virtual void Undock() = 0;
  virtual bool IsVisible() const = 0;
};

// Creates the editor window of a type, by type ID. The desktop registers one creator per type;
// without one (tests of the engine, runs without a window) an item simply has no editor.
class TKvEditorFactory {
 public:
  using TCreator = std::function<std::unique_ptr<IKvEditor>()>;

  void Register(const std::string& TypeID, TCreator Creator) {
    Creators[TypeID] = std::move(Creator);
  }
  // None when no creator is registered for the type.
  std::unique_ptr<IKvEditor> Create(const std::string& TypeID) const {
    auto It = Creators.find(TypeID);
    return It == Creators.end() ? nullptr : It->second();
  }

 private:
  std::map<std::string, TCreator> Creators;
};
