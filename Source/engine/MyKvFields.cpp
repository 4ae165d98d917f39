#include "engine/MyKvFields.h"

#include <algorithm>

#include "engine/MyKvEditor.h"
#include "engine/MyQueryStr.h"
#include "system/MyModulesText.h"

namespace {

// The low 32 bits, as the settings texts have always held whole numbers.
std::int32_t Low32(std::int64_t Value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(Value)));
}

}  // namespace

TKvField::TKvField(TKind AKind, const char* AKey, TMember AMember,
                   std::array<const char*, 3> AControls)
    : Kind(AKind), Key(AKey), Member(AMember), Controls(AControls) {}

TKvField TKvField::Text(const char* Key, std::string& Member, const char* Control) {
  return TKvField(fkText, Key, &Member, {Control});
}

TKvField TKvField::Check(const char* Key, bool& Member, const char* Control) {
  return TKvField(fkCheck, Key, &Member, {Control});
}

TKvField TKvField::Radio(const char* Key, bool& Member, const char* WhenTrue,
                         const char* WhenFalse) {
  TKvField F(fkRadio, Key, &Member);
  F.Options = {{1, WhenTrue}, {0, WhenFalse}};
  return F;
}

TKvField TKvField::Number(const char* Key, std::int32_t& Member, const char* Edit,
                          const char* UpDown) {
  return TKvField(fkNumber, Key, &Member, {Edit, UpDown});
}

TKvField TKvField::Number(const char* Key, std::int64_t& Member, const char* Edit) {
  return TKvField(fkNumber, Key, &Member, {Edit});
}

TKvField TKvField::UpDown(const char* Key, std::int32_t& Member, const char* UpDown,
                          const char* Edit) {
  return TKvField(fkUpDown, Key, &Member, {UpDown, Edit});
}

TKvField TKvField::Duration(const char* Key, std::int32_t& Member, const char* Hours,
                            const char* Mins, const char* Secs, bool Unsigned) {
  TKvField F(fkDuration, Key, &Member, {Hours, Mins, Secs});
  F.Unsigned = Unsigned;
  return F;
}

TKvField& TKvField::Limits(std::int64_t Min, std::int64_t Max) {
  Range = {Min, Max};
  return *this;
}

std::int64_t TKvField::Clamp(std::int64_t Value) const {
  return Range ? std::clamp(Value, Range->first, Range->second) : Value;
}

std::int64_t TKvField::GetNumber() const {
  if (const auto* P = std::get_if<std::int64_t*>(&Member))
    return **P;
  return *std::get<std::int32_t*>(Member);
}

void TKvField::SetNumber(std::int64_t Value) const {
  if (const auto* P = std::get_if<std::int64_t*>(&Member))
    **P = Value;
  else
    *std::get<std::int32_t*>(Member) = static_cast<std::int32_t>(Value);
}

void TKvField::Save(TQueryStr& Query) const {
  switch (Kind) {
    case fkText:
      Query.WriteString(Key, *std::get<std::string*>(Member));
      break;
    case fkCheck:
    case fkRadio:
      Query.WriteBool(Key, *std::get<bool*>(Member));
      break;
    case fkNumber:
    case fkUpDown:
      Query.WriteInteger(Key, Low32(GetNumber()));
      break;
    case fkDuration: {
      const std::int32_t Seconds = *std::get<std::int32_t*>(Member);
      Query.WriteString(Key, Unsigned ? SecondsToTimeText(static_cast<std::uint32_t>(Seconds))
                                      : SecondsToTimeText(Seconds));
      break;
    }
    case fkChoice:
      Query.WriteInteger(Key, *std::get<std::uint8_t*>(Member));
      break;
  }
}

void TKvField::Load(const TQueryStr& Query) const {
  switch (Kind) {
    case fkText:
      *std::get<std::string*>(Member) = Query.ReadString(Key);
      break;
    case fkCheck:
    case fkRadio:
      *std::get<bool*>(Member) = Query.ReadBool(Key);
      break;
    case fkNumber:
    case fkUpDown:
      SetNumber(Query.ReadInteger(Key));
      break;
    case fkDuration:
      *std::get<std::int32_t*>(Member) = Low32(TimeTextToSeconds(Query.ReadString(Key), 0));
      break;
    case fkChoice:
      *std::get<std::uint8_t*>(Member) = static_cast<std::uint8_t>(Query.ReadInteger(Key));
      break;
  }
}

void TKvField::Show(IKvEditor& E) const {
  if (!Controls[0] && Options.empty())
    return;
  switch (Kind) {
    case fkText:
      E.SetText(Controls[0], *std::get<std::string*>(Member));
      break;
    case fkCheck:
      E.SetChecked(Controls[0], *std::get<bool*>(Member));
      break;
    case fkRadio:
      ShowChoice(E, *std::get<bool*>(Member) ? 1 : 0);
      break;
    case fkNumber:
      E.SetText(Controls[0], std::to_string(GetNumber()));
      if (Controls[1])
        E.SetInt(Controls[1], static_cast<int>(GetNumber()));
      break;
    case fkUpDown: {
      const std::int64_t Shown = Clamp(GetNumber());
      if (Controls[1])
        E.SetText(Controls[1], std::to_string(Shown));
      E.SetInt(Controls[0], static_cast<int>(Shown));
      break;
    }
    case fkDuration: {
      // A negative time gives no parts: the editor shows 0:00:00.
      std::int32_t H = 0, M = 0, S = 0;
      SecondsToHMS(*std::get<std::int32_t*>(Member), H, M, S);
      E.SetInt(Controls[0], static_cast<int>(Clamp(H)));
      E.SetInt(Controls[1], M);
      E.SetInt(Controls[2], S);
      break;
    }
    case fkChoice:
      ShowChoice(E, *std::get<std::uint8_t*>(Member));
      break;
  }
}

void TKvField::Read(const IKvEditor& E) const {
  if (!Controls[0] && Options.empty())
    return;
  switch (Kind) {
    case fkText:
      *std::get<std::string*>(Member) = E.GetText(Controls[0]);
      break;
    case fkCheck:
      *std::get<bool*>(Member) = E.GetChecked(Controls[0]);
      break;
    case fkRadio:
      *std::get<bool*>(Member) = ReadChoice(E) != 0;
      break;
    case fkNumber: {
      const std::string Typed = E.GetText(Controls[0]);
      // Read in the member's own width, so a wider number is not cut before the limits.
      const std::int64_t Value = std::holds_alternative<std::int64_t*>(Member)
                                     ? ReadWholeNumber64(Typed).value_or(1)
                                     : ReadWholeNumber(Typed).value_or(1);
      SetNumber(Clamp(Value));
      break;
    }
    case fkUpDown:
      SetNumber(E.GetInt(Controls[0]));
      break;
    case fkDuration:
      *std::get<std::int32_t*>(Member) =
          HMSToSeconds(E.GetInt(Controls[0]), E.GetInt(Controls[1]), E.GetInt(Controls[2]));
      break;
    case fkChoice:
      *std::get<std::uint8_t*>(Member) = ReadChoice(E);
      break;
  }
}

void TKvField::ShowChoice(IKvEditor& E, std::uint8_t Value) const {
  auto Find = [this](std::uint8_t V) -> const char* {
    for (const TKvChoice& C : Options)
      if (C.Value == V)
        return C.Control;
    return nullptr;
  };
  const char* Ticked = Find(Value);
  if (!Ticked)
    Ticked = Find(Default);
  for (const TKvChoice& C : Options)
    if (C.Control != Ticked)
      E.SetChecked(C.Control, false);
  if (Ticked)
    E.SetChecked(Ticked, true);
}

std::uint8_t TKvField::ReadChoice(const IKvEditor& E) const {
  for (const TKvChoice& C : Options)
    if (C.Value != Default && E.GetChecked(C.Control))
      return C.Value;
  return Default;
}
