#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvContext.h"
#include "engine/MyKvEditor.h"
#include "engine/MyKvFields.h"

class TQueryStr;

// What events and actions have in common: a type key and a display name, settings that travel
// as one settings text, and an editor window made on first use.
class TKvItemObject {
 public:
  TKvItemObject(const TKvContext& Context, std::string ID, std::string Caption);
  virtual ~TKvItemObject();
  TKvItemObject(const TKvItemObject&) = delete;
  TKvItemObject& operator=(const TKvItemObject&) = delete;

  // The type key of preset files and the display name; fixed for the object's life.
  const std::string ID;
  const std::string Caption;

  // The four settings mappings walk Fields(); a type whose rules are not the plain ones
  // overrides them and calls these for the plain part.
  // Writes the type's settings keys in the type's fixed order.
  virtual void SaveConfig(TQueryStr& Query) const;
  // A missing key reads as the codec's empty value, not as the constructor's default.
  virtual void LoadConfig(const TQueryStr& Query);
  // A one-line summary of the settings; empty unless the type has one.
  virtual std::string GetDescription() const;
  // Nothing happens while the type has no editor.
  virtual void ConfigToEditor();
  virtual void EditorToConfig();
  // The type's plain settings bound to this object, in the settings text's key order; none by
  // default.
  virtual std::vector<TKvField> Fields();

  std::string GetConfigString() const;
  // A text the codec rejects raises before anything is loaded, so the settings stay as they were.
  void SetConfigString(const std::string& Text);
  // Docks the editor window into a host box of a dialog; nothing when the type has none.
  void ShowEditor(void* HostBox);
  void HideEditor();
  bool EditorVisible() const;

 protected:
  // The editor window, created on first use; none when no editor is registered for the type.
  IKvEditor* Editor();

  const TKvContext& Context;

 private:
  std::unique_ptr<IKvEditor> FEditor;
};
