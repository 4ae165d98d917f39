#include "engine/MyKvItem.h"

#include <utility>

#include "engine/MyQueryStr.h"

TKvItemObject::TKvItemObject(const TKvContext& AContext, std::string AID, std::string ACaption)
    : ID(std::move(AID)), Caption(std::move(ACaption)), Context(AContext) {}

TKvItemObject::~TKvItemObject() = default;

std::string TKvItemObject::GetDescription() const {
  return {};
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
