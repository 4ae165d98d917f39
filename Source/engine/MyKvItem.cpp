#include "engine/MyKvItem.h"

#include <utility>

#include "engine/MyQueryStr.h"

TKvItemObject::TKvItemObject(const TKvContext& AContext, std::string AID, std::string ACaption)
    : ID(std::move(AID)), Caption(std::move(ACaption)), Context(AContext) {}

TKvItemObject::~TKvItemObject() = default;

std::string TKvItemObject::GetDescription() const {
  return {};
}

std::vector<TKvField> TKvItemObject::Fields() {
  return {};
}

void TKvItemObject::SaveConfig(TQueryStr& Query) const {
  // Binding the fields changes nothing; saving only reads through them.
  for (const TKvField& F : const_cast<TKvItemObject*>(this)->Fields())
    F.Save(Query);
}

void TKvItemObject::LoadConfig(const TQueryStr& Query) {
  for (const TKvField& F : Fields())
    F.Load(Query);
}

// A type without fields never makes its editor.
void TKvItemObject::ConfigToEditor() {
  const std::vector<TKvField> List = Fields();
  if (IKvEditor* E = List.empty() ? nullptr : Editor())
    for (const TKvField& F : List)
      F.Show(*E);
}

void TKvItemObject::EditorToConfig() {
  const std::vector<TKvField> List = Fields();
  if (IKvEditor* E = List.empty() ? nullptr : Editor())
    for (const TKvField& F : List)
      F.Read(*E);
}

std::string TKvItemObject::GetConfigString() const {
  TQueryStr Query;
  SaveConfig(Query);
  return Query.GetText();
}

void TKvItemObject::SetConfigString(const std::string& Text) {
  TQueryStr Query;
  Query.SetText(Text);
  LoadConfig(Query);
}

IKvEditor* TKvItemObject::Editor() {
  if (!FEditor && Context.Editors)
    FEditor = Context.Editors->Create(ID);
  return FEditor.get();
}

void TKvItemObject::ShowEditor(void* HostBox) {
  if (IKvEditor* E = Editor())
    E->Dock(HostBox);
}

void TKvItemObject::HideEditor() {
  if (FEditor)
    FEditor->Undock();
}

bool TKvItemObject::EditorVisible() const {
  return FEditor && FEditor->IsVisible();
}
