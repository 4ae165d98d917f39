#include "engine/MyKvActionsSystem.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/MyQueryStr.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesSound.h"
#include "system/MyModulesWindows.h"

namespace {

// String resources
constexpr const char* SVolume = "Volume";
constexpr const char* SHangUp = "Hang Up";
constexpr const char* SPlaySound = "Play Sound";
constexpr const char* SRunProgram = "Run Program";
constexpr const char* SOpenFile = "Open File";
constexpr const char* SCloseWindow = "Close Window";
constexpr const char* SKillProcess = "Kill Process";
constexpr const char* SMuteMasterVolume = "Mute master volume";
constexpr const char* SUnmuteMasterVolume = "Unmute master volume";
constexpr const char* SWait = "wait";

constexpr const char* KeyMute = "Mute";
constexpr const char* KeyFile = "File";
constexpr const char* KeyWait = "Wait";
constexpr const char* KeyCommand = "Command";
constexpr const char* KeyFileName = "FileName";
constexpr const char* KeyWindowTitle = "WindowTitle";
constexpr const char* KeyProcessName = "ProcessName";

// The editors' controls.
constexpr const char* RadioButton_Mute = "RadioButton_Mute";
constexpr const char* RadioButton_UnMute = "RadioButton_UnMute";
constexpr const char* Edit_File = "Edit_File";
constexpr const char* Edit_Command = "Edit_Command";
constexpr const char* CheckBox_Wait = "CheckBox_Wait";
constexpr const char* ComboBox_Title = "ComboBox_Title";

// The name after the last "/" or "\": settings written on either kind of system name their
// files so.
std::string ExtractFileName(std::string_view Path) {
  const std::size_t Slash = Path.find_last_of("/\\");
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::string Quoted(const std::string& Text) {
  return "\"" + Text + "\"";
}

std::string WithWait(std::string Text, bool Wait) {
  if (Wait)
    Text += std::string(" (") + SWait + ")";
  return Text;
}

bool IsExistingFile(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && std::filesystem::is_regular_file(Path, Error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Volume

TKvActionVolume::TKvActionVolume(const TKvContext& AContext)
    : TKvActionObject(AContext, "Volume", SVolume, false) {}

void TKvActionVolume::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyMute, Mute);
}

void TKvActionVolume::LoadConfig(const TQueryStr& Query) {
  Mute = Query.ReadBool(KeyMute);
}

std::string TKvActionVolume::GetDescription() const {
  return Mute ? SMuteMasterVolume : SUnmuteMasterVolume;
}

std::unique_ptr<TKvActionObject> TKvActionVolume::Create() const {
  return std::make_unique<TKvActionVolume>(Context);
}

void TKvActionVolume::Execute(TKvActionResult&) {
  // False also when the volume was muted already; either way there is nothing to report.
  (void)SetMasterMute(Mute);
}

void TKvActionVolume::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  // The button that is to be ticked goes last, so clearing the other never leaves both clear.
  if (Mute) {
    E->SetChecked(RadioButton_UnMute, false);
    E->SetChecked(RadioButton_Mute, true);
  } else {
    E->SetChecked(RadioButton_Mute, false);
    E->SetChecked(RadioButton_UnMute, true);
  }
}

void TKvActionVolume::EditorToConfig() {
  if (IKvEditor* E = Editor())
    Mute = E->GetChecked(RadioButton_Mute);
}

// ---------------------------------------------------------------------------------------------
// Hang Up

TKvActionHangUp::TKvActionHangUp(const TKvContext& AContext)
    : TKvActionObject(AContext, "HangUp", SHangUp, true) {}

std::unique_ptr<TKvActionObject> TKvActionHangUp::Create() const {
  return std::make_unique<TKvActionHangUp>(Context);
}

void TKvActionHangUp::Execute(TKvActionResult&) {
  (void)HangUpAllConnections(Context.Platform.Clock);
}

// ---------------------------------------------------------------------------------------------
// Play Sound

TKvActionPlaySound::TKvActionPlaySound(const TKvContext& AContext)
    : TKvActionObject(AContext, "PlaySound", SPlaySound, false) {}

void TKvActionPlaySound::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyFile, File);
  Query.WriteBool(KeyWait, Wait);
}

void TKvActionPlaySound::LoadConfig(const TQueryStr& Query) {
  File = Query.ReadString(KeyFile);
  Wait = Query.ReadBool(KeyWait);
}

std::string TKvActionPlaySound::GetDescription() const {
  return WithWait(Quoted(ExtractFileName(File)), Wait);
}

std::unique_ptr<TKvActionObject> TKvActionPlaySound::Create() const {
  return std::make_unique<TKvActionPlaySound>(Context);
}

void TKvActionPlaySound::Execute(TKvActionResult&) {
  // A missing file plays nothing, and leaves a sound that is playing alone.
  if (!IsExistingFile(File))
    return;
  (void)PlaySoundFile(File, Wait);
}

void TKvActionPlaySound::ConfigToEditor() {
  if (IKvEditor* E = Editor()) {
    E->SetText(Edit_File, File);
    E->SetChecked(CheckBox_Wait, Wait);
  }
}

void TKvActionPlaySound::EditorToConfig() {
  if (IKvEditor* E = Editor()) {
    File = E->GetText(Edit_File);
    Wait = E->GetChecked(CheckBox_Wait);
  }
}

// ---------------------------------------------------------------------------------------------
// Run Program

TKvActionRunProgram::TKvActionRunProgram(const TKvContext& AContext)
    : TKvActionObject(AContext, "RunProgram", SRunProgram, false) {}

void TKvActionRunProgram::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyCommand, Command);
  Query.WriteBool(KeyWait, Wait);
}

void TKvActionRunProgram::LoadConfig(const TQueryStr& Query) {
  Command = Query.ReadString(KeyCommand);
  Wait = Query.ReadBool(KeyWait);
}

std::string TKvActionRunProgram::GetDescription() const {
  return WithWait(Command, Wait);
}

std::unique_ptr<TKvActionObject> TKvActionRunProgram::Create() const {
  return std::make_unique<TKvActionRunProgram>(Context);
}

void TKvActionRunProgram::Execute(TKvActionResult&) {
  // The exit code is not used: a program that failed is no failure of the run.
  (void)RunProcess(Command, Wait);
}

void TKvActionRunProgram::ConfigToEditor() {
  if (IKvEditor* E = Editor()) {
    E->SetText(Edit_Command, Command);
    E->SetChecked(CheckBox_Wait, Wait);
  }
}

void TKvActionRunProgram::EditorToConfig() {
  if (IKvEditor* E = Editor()) {
    Command = E->GetText(Edit_Command);
    Wait = E->GetChecked(CheckBox_Wait);
  }
}

// ---------------------------------------------------------------------------------------------
// Open File

TKvActionOpenFile::TKvActionOpenFile(const TKvContext& AContext)
    : TKvActionObject(AContext, "OpenFile", SOpenFile, false) {}

void TKvActionOpenFile::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyFileName, FileName);
}

void TKvActionOpenFile::LoadConfig(const TQueryStr& Query) {
  FileName = Query.ReadString(KeyFileName);
}

std::string TKvActionOpenFile::GetDescription() const {
  return ExtractFileName(FileName);
}

std::unique_ptr<TKvActionObject> TKvActionOpenFile::Create() const {
  return std::make_unique<TKvActionOpenFile>(Context);
}

void TKvActionOpenFile::Execute(TKvActionResult&) {
  (void)ShellOpen(FileName);
}

void TKvActionOpenFile::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetText(Edit_File, FileName);
}

void TKvActionOpenFile::EditorToConfig() {
  if (IKvEditor* E = Editor())
    FileName = E->GetText(Edit_File);
}

// ---------------------------------------------------------------------------------------------
// Close Window

TKvActionCloseWindow::TKvActionCloseWindow(const TKvContext& AContext)
    : TKvActionObject(AContext, "CloseWindow", SCloseWindow, false) {}

void TKvActionCloseWindow::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyWindowTitle, WindowTitle);
}

void TKvActionCloseWindow::LoadConfig(const TQueryStr& Query) {
  WindowTitle = Query.ReadString(KeyWindowTitle);
}

std::string TKvActionCloseWindow::GetDescription() const {
  return Quoted(WindowTitle);
}

std::unique_ptr<TKvActionObject> TKvActionCloseWindow::Create() const {
  return std::make_unique<TKvActionCloseWindow>(Context);
}

void TKvActionCloseWindow::Execute(TKvActionResult&) {
  // An invalid mask raises here, and the error goes on to the planner.
  CloseWindowByTitle(WindowTitle);
}

void TKvActionCloseWindow::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetText(ComboBox_Title, WindowTitle);
}

void TKvActionCloseWindow::EditorToConfig() {
  if (IKvEditor* E = Editor())
    WindowTitle = E->GetText(ComboBox_Title);
}

// ---------------------------------------------------------------------------------------------
// Kill Process

TKvActionKillProcess::TKvActionKillProcess(const TKvContext& AContext)
    : TKvActionObject(AContext, "KillProcess", SKillProcess, false) {}

void TKvActionKillProcess::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyProcessName, ProcessName);
}

void TKvActionKillProcess::LoadConfig(const TQueryStr& Query) {
  ProcessName = Query.ReadString(KeyProcessName);
}

std::string TKvActionKillProcess::GetDescription() const {
  return Quoted(ProcessName);
}

std::unique_ptr<TKvActionObject> TKvActionKillProcess::Create() const {
  return std::make_unique<TKvActionKillProcess>(Context);
}

void TKvActionKillProcess::Execute(TKvActionResult&) {
  // In the tick of a Process check, the table as that check read it.
  (void)KillProcessByNameAt(Context.Platform.Clock.GetTickCount(), ProcessName);
}

void TKvActionKillProcess::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetText(ComboBox_Title, ProcessName);
}

void TKvActionKillProcess::EditorToConfig() {
  if (IKvEditor* E = Editor())
    ProcessName = E->GetText(ComboBox_Title);
}
