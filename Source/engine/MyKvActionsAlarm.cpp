#include "engine/MyKvActionsAlarm.h"

#include <algorithm>
#include <utility>

#include "system/MyModulesText.h"

namespace {

// String resources
constexpr const char* SAlarm = "Alarm";
constexpr const char* SMessage = "Message";
constexpr const char* SFor = "for";
constexpr const char* SSeconds = "seconds";
constexpr const char* SMins = "mins";
constexpr const char* SSecs = "secs";
constexpr const char* SMinimizeAll = "(minimize all)";
constexpr const char* SOnTop = "(on top)";
constexpr const char* SNoCancel = "(no cancel)";
constexpr const char* SNoRestart = "(no restart)";
constexpr const char* SNoExit = "(no exit)";

constexpr const char* KeyText = "Text";
constexpr const char* KeySeconds = "Seconds";
constexpr const char* KeyMinimizeAllWindows = "MinimizeAllWindows";
constexpr const char* KeyDisableRestart = "DisableRestart";
constexpr const char* KeyDisableCancel = "DisableCancel";
constexpr const char* KeyDisableExit = "DisableExit";
constexpr const char* KeyStayOnTop = "StayOnTop";

// The editor's controls.
constexpr const char* Memo_Message = "Memo_Message";
constexpr const char* UD_Minutes = "UD_Minutes";
constexpr const char* UD_Seconds = "UD_Seconds";
constexpr const char* CB_MinimizeAllWindows = "CB_MinimizeAllWindows";
constexpr const char* CB_DisableCancel = "CB_DisableCancel";
constexpr const char* CB_DisableRestart = "CB_DisableRestart";
constexpr const char* CB_DisableExit = "CB_DisableExit";
constexpr const char* CB_StayOnTop = "CB_StayOnTop";

// The editor's ranges for the two fields of the countdown.
constexpr std::int32_t MaxMinutes = 9999;
constexpr std::int32_t MaxSeconds = 999;

// The description shows 20 characters of the text at most.
constexpr std::int32_t DescriptionTextLength = 20;

}  // namespace

std::string LineBreaksToLF(const std::string& S) {
  std::string Result;
  Result.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '\r') {
      Result += '\n';
      if (I + 1 < S.size() && S[I + 1] == '\n')
        ++I;
    } else {
      Result += S[I];
    }
  }
  return Result;
}

std::string LineBreaksToCRLF(const std::string& S) {
  const std::string LF = LineBreaksToLF(S);
  std::string Result;
  Result.reserve(LF.size() + LF.size() / 8);
  for (const char C : LF) {
    if (C == '\n')
      Result += '\r';
    Result += C;
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Alarm

TKvActionAlarm::TKvActionAlarm(const TKvContext& AContext)
    : TKvActionObject(AContext, "Alarm", SAlarm, true, false) {}

std::unique_ptr<TKvActionObject> TKvActionAlarm::Create() const {
  return std::make_unique<TKvActionAlarm>(Context);
}

void TKvActionAlarm::Execute(TKvActionResult&) {
  if (Context.Ui)
    Context.Ui->ShowAlarm();
}

// ---------------------------------------------------------------------------------------------
// Message

TKvActionMessage::TKvActionMessage(const TKvContext& AContext)
    : TKvActionObject(AContext, "Message", SMessage, false, false) {}

std::vector<TKvField> TKvActionMessage::Fields() {
  return {TKvField::Text(KeyText, Text),
          TKvField::Number(KeySeconds, Seconds),
          TKvField::Check(KeyMinimizeAllWindows, MinimizeAllWindows, CB_MinimizeAllWindows),
          TKvField::Check(KeyDisableRestart, DisableRestart, CB_DisableRestart),
          TKvField::Check(KeyDisableCancel, DisableCancel, CB_DisableCancel),
          TKvField::Check(KeyDisableExit, DisableExit, CB_DisableExit),
          TKvField::Check(KeyStayOnTop, StayOnTop, CB_StayOnTop)};
}

std::string TKvActionMessage::GetDescription() const {
  std::string D = "\"" + ShortenText(Text, DescriptionTextLength) + "\" " + SFor + " ";
  if (Seconds < 60) {
    D += std::to_string(Seconds) + " " + SSeconds;
  } else {
    D += std::to_string(Seconds / 60) + " " + SMins;
    if (Seconds % 60 > 0)
      D += " " + std::to_string(Seconds % 60) + " " + SSecs;
  }
  const std::pair<bool, const char*> Options[] = {
      {MinimizeAllWindows, SMinimizeAll}, {StayOnTop, SOnTop},    {DisableCancel, SNoCancel},
      {DisableRestart, SNoRestart},       {DisableExit, SNoExit},
  };
  for (const auto& [Set, Word] : Options)
    if (Set)
      D += std::string(" ") + Word;
  return D;
}

std::unique_ptr<TKvActionObject> TKvActionMessage::Create() const {
  return std::make_unique<TKvActionMessage>(Context);
}

void TKvActionMessage::Execute(TKvActionResult& Outcome) {
  if (!Context.Ui)
    return;
  TKvMessageRequest Request;
  Request.Text = Text;
  Request.Seconds = Seconds;
  Request.DisableCancel = DisableCancel;
  Request.DisableRestart = DisableRestart;
  Request.DisableExit = DisableExit;
  Request.StayOnTop = StayOnTop;
  Request.MinimizeAllWindows = MinimizeAllWindows;
  switch (Context.Ui->ShowMessage(Request)) {
    case mcCancel:
      Outcome = arCancel;
      break;
    case mcRestart:
      Outcome = arRestart;
      break;
    case mcExit:
      Outcome = arExit;
      break;
    default:
      break;
  }
}

void TKvActionMessage::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  E->SetText(Memo_Message, LineBreaksToLF(Text));
  // A value the fields cannot show (only a settings text written elsewhere holds one) is shown
  // at the nearest end of their ranges.
  E->SetInt(UD_Minutes, std::clamp<std::int32_t>(Seconds / 60, 0, MaxMinutes));
  E->SetInt(UD_Seconds, std::clamp<std::int32_t>(Seconds % 60, 0, MaxSeconds));
  TKvActionObject::ConfigToEditor();
}

void TKvActionMessage::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  Text = LineBreaksToCRLF(E->GetText(Memo_Message));
  Seconds = E->GetInt(UD_Seconds) + 60 * E->GetInt(UD_Minutes);
  TKvActionObject::EditorToConfig();
}
