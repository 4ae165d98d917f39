#include "engine/MyKvActionsSystem.h"

#include <filesystem>
#include <string_view>
#include <system_error>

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

std::vector<TKvField> TKvActionVolume::Fields() {
  return {TKvField::Radio(KeyMute, Mute, RadioButton_Mute, RadioButton_UnMute)};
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

std::vector<TKvField> TKvActionPlaySound::Fields() {
  return {TKvField::Text(KeyFile, File, Edit_File), TKvField::Check(KeyWait, Wait, CheckBox_Wait)};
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

// ---------------------------------------------------------------------------------------------
// Run Program

TKvActionRunProgram::TKvActionRunProgram(const TKvContext& AContext)
    : TKvActionObject(AContext, "RunProgram", SRunProgram, false) {}

std::vector<TKvField> TKvActionRunProgram::Fields() {
  return {TKvField::Text(KeyCommand, Command, Edit_Command),
          TKvField::Check(KeyWait, Wait, CheckBox_Wait)};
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

// ---------------------------------------------------------------------------------------------
// Open File

TKvActionOpenFile::TKvActionOpenFile(const TKvContext& AContext)
    : TKvActionObject(AContext, "OpenFile", SOpenFile, false) {}

std::vector<TKvField> TKvActionOpenFile::Fields() {
  return {TKvField::Text(KeyFileName, FileName, Edit_File)};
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

// ---------------------------------------------------------------------------------------------
// Close Window

TKvActionCloseWindow::TKvActionCloseWindow(const TKvContext& AContext)
    : TKvActionObject(AContext, "CloseWindow", SCloseWindow, false) {}

std::vector<TKvField> TKvActionCloseWindow::Fields() {
  return {TKvField::Text(KeyWindowTitle, WindowTitle, ComboBox_Title)};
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

// ---------------------------------------------------------------------------------------------
// Kill Process

TKvActionKillProcess::TKvActionKillProcess(const TKvContext& AContext)
    : TKvActionObject(AContext, "KillProcess", SKillProcess, false) {}

std::vector<TKvField> TKvActionKillProcess::Fields() {
  return {TKvField::Text(KeyProcessName, ProcessName, ComboBox_Title)};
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
