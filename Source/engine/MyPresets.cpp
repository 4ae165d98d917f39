/*
 * Turns a project into an INI preset and back, and decides when an existing file may be
 * overwritten. Saving takes clones of the rows from the host, fills an INI document in memory and
 * hands it to the file layer; loading builds every object in local lists before the host is
 * touched. Loading and saving reach the disk through IKvPresetFiles, while the listing walks the
 * folder directly. The start-up load and the save at exit are tied by KeepUnreadableDefault: a
 * default file that could be neither read nor set aside is not written over.
 */
#include "engine/MyPresets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/ErrorText.h"
#include "platform/Exception.h"

namespace {

constexpr mode_t PresetFileMode = 0600;

[[noreturn]] void CannotCreate(const std::string& Path, int Error) {
  throw Exception("Cannot create file \"" + Path + "\". " + SystemErrorText(Error));
}

bool IsDefaultName(std::string_view Name) {
  return SameText(Name, DefaultPresetName);
}

bool EndsWith(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && S.substr(S.size() - Suffix.size()) == Suffix;
}

// Uses the same prefix test as ReadPreset, so the count taken in LoadPreset is an upper bound on
// the objects ReadPreset can create. Sections with an unregistered ID count too.
bool IsItemSection(const TIniFile::TSection& Section) {
  return TextStartsWith(Section.Name, "Event") || TextStartsWith(Section.Name, "Action");
}

}  // namespace

std::string PresetFileTooLarge(const std::string& FileName) {
  return "The preset file \"" + FileName + "\" is too large to load: it holds more than " +
         std::to_string(MaxPresetFileSize / (1024 * 1024)) + " MiB.";
}

std::string PresetHasTooManyItems(const std::string& FileName) {
  return "The preset file \"" + FileName + "\" is too large to load: it holds more than " +
         std::to_string(MaxPresetItems) + " events and actions.";
}

// Any stat failure reads as "not there", including a link whose target is gone or a parent folder
// that may not be searched.
bool TKvDiskPresetFiles::FileExists(const std::string& FileName) {
  struct stat St {};
  return stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

void TKvDiskPresetFiles::ForceDirectories(const std::string& Folder) {
  if (const int Error = ForcePrivateFolders(Folder))
    CannotCreate(Folder, Error);
}

void TKvDiskPresetFiles::LoadIni(TIniFile& Ini, const std::string& FileName) {
  try {
    Ini.LoadFromFile(FileName, MaxPresetFileSize);
  } catch (const EFileTooLarge&) {
    throw Exception(PresetFileTooLarge(FileName));
  }
}

void TKvDiskPresetFiles::SaveIni(const TIniFile& Ini, const std::string& FileName) {
  Ini.SaveToFile(FileName, PresetFileMode);
}

bool TKvDiskPresetFiles::RenameFile(const std::string& From, const std::string& To) {
  return std::rename(From.c_str(), To.c_str()) == 0;
}

void WritePreset(TIniFile& Ini, TKvLogic Logic, const TKvEvents& Events,
                 const TKvActions& Actions) {
  Ini.WriteString("General", "Logic", std::to_string(static_cast<int>(Logic)));
  // Every name is new to the empty document, so each section is appended, never looked up.
  for (std::size_t I = 0; I < Events.size(); ++I) {
    TIniFile::TSection& Section = Ini.AppendSection("Event" + std::to_string(I + 1));
    Section.WriteString("ID", Events[I]->ID);
    Section.WriteString("Config", Events[I]->GetConfigString());
  }
  for (std::size_t J = 0; J < Actions.size(); ++J) {
    TIniFile::TSection& Section = Ini.AppendSection("Action" + std::to_string(J + 1));
    Section.WriteString("ID", Actions[J]->ID);
    Section.WriteString("Config", Actions[J]->GetConfigString());
  }
}

void ReadPreset(const TIniFile& Ini, const TKvEvents& EventTypes, const TKvActions& ActionTypes,
                TKvLogic& Logic, TKvEvents& Events, TKvActions& Actions) {
  FreeEventList(Events);
  FreeActionList(Actions);
  // A number is cut to its low byte: 258 becomes 2, which is lgOr. A result such as 7 is kept as
  // it is here and left for the host's SetLogic to refuse.
  const std::int32_t Number = ReadWholeNumber(Ini.ReadString("General", "Logic", "")).value_or(0);
  Logic = static_cast<TKvLogic>(static_cast<std::uint8_t>(Number));

  // The numbers in the section names play no part: the file order is the list order.
  for (const TIniFile::TSection& Section : Ini.GetSections()) {
    const std::string ID = Section.ReadString("ID", "");
    const std::string Config = Section.ReadString("Config", "");
    if (TextStartsWith(Section.Name, "Event")) {
      if (std::unique_ptr<TKvEventObject> Event = CreateEventByID(EventTypes, ID)) {
        // Configured before it joins the list: when the text is rejected, the half-made object is
        // freed here and the list holds only complete ones.
        Event->SetConfigString(Config);
        AddEventToList(Events, std::move(Event));
      }
    } else if (TextStartsWith(Section.Name, "Action")) {
      if (std::unique_ptr<TKvActionObject> Action = CreateActionByID(ActionTypes, ID)) {
        Action->SetConfigString(Config);
        AddActionToList(Actions, std::move(Action));
      }
    }
  }
}

bool IsPresetPath(std::string_view S) {
  return S.find_first_of("/\\") != std::string_view::npos;
}

// The cast matters where char is signed: the byte 0xC3 of a UTF-8 name would compare as -61 and be
// taken for a control character. An empty name passes.
bool IsBarePresetName(std::string_view Name) {
  for (const char C : Name)
    if (C == '/' || C == '\\' || C == ':' || static_cast<unsigned char>(C) < 32)
      return false;
  return true;
}

TStringsArray ListPresets(const std::filesystem::path& PresetsDir, bool IncludeDefault) {
  TStringsArray List;
  std::error_code Error;
  // With the error_code overloads a folder that cannot be opened skips the loop instead of
  // throwing, and an error midway ends it with the names found so far.
  std::filesystem::directory_iterator It(PresetsDir, Error);
  for (; !Error && It != std::filesystem::directory_iterator(); It.increment(Error)) {
    std::string Name = It->path().filename().string();
    if (!EndsWith(Name, PresetExtension))
      continue;
    Name.resize(Name.size() - std::strlen(PresetExtension));
    if (!IncludeDefault && IsDefaultName(Name))
      continue;
    List.push_back(std::move(Name));
  }
  // Names that differ only in case still come in one fixed order.
  std::sort(List.begin(), List.end(), [](const std::string& A, const std::string& B) {
    // "work" and "Work" compare equal here, so the byte order decides and puts "Work" first.
    // Without it their order would depend on the directory walk, as std::sort is not stable.
    const int Order = CompareText(A, B);
    return Order != 0 ? Order < 0 : A < B;
  });
  return List;
}

// OwnFiles must stay declared before Files in the class: members are initialised in declaration
// order, and Files may bind to the object OwnFiles has just created.
TKvPresets::TKvPresets(std::filesystem::path PresetsDir, const TKvEvents& EventTypes,
                       const TKvActions& ActionTypes, IKvProjectHost& Host,
                       IKvPresetPrompts& Prompts, IKvPresetFiles* Files)
    : PresetsDir(std::move(PresetsDir)),
      EventTypes(EventTypes),
      ActionTypes(ActionTypes),
      Host(Host),
      Prompts(Prompts),
      OwnFiles(Files ? nullptr : std::make_unique<TKvDiskPresetFiles>()),
      Files(Files ? *Files : *OwnFiles) {}

// The path operator drops PresetsDir when its right side is absolute. SavePreset therefore refuses
// a "/" before touching the disk, and LoadPreset takes such a text as a path.
std::string TKvPresets::PresetFileName(const std::string& Name) const {
  return (PresetsDir / (Name + PresetExtension)).string();
}

void TKvPresets::SavePreset(const std::string& Name) {
  const bool IsDefault = IsDefaultName(Name);
  // On a case-sensitive file system every spelling of the default must reach the one file.
  const std::string FileName = PresetFileName(IsDefault ? std::string(DefaultPresetName) : Name);
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  if (Name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    CannotCreate(FileName, EINVAL);

  Files.ForceDirectories(PresetsDir.string());
  // Remembered from before the write, because the handler below needs to know whether an old file
  // was at stake: if so the user gets a warning, if not the error goes to the caller.
  const bool Existed = Files.FileExists(FileName);
  if (Existed && !IsDefault && Prompts.Confirm(SPresetFileExists) != paYes)
    return;

  TIniFile Ini;
  {
    const TKvEvents Events = Host.GetEvents();
    const TKvActions Actions = Host.GetActions();
    WritePreset(Ini, Host.GetLogic(), Events, Actions);
  }
  // The old file is replaced in one step, never deleted first, so a failed write loses nothing.
  try {
    Files.SaveIni(Ini, FileName);
  } catch (const std::exception&) {
    if (!Existed)
      throw;
    Prompts.Warning(SPresetCannotReplace);
    return;
  }
  if (!IsDefault)
    FCurrentPreset = Name;
}

void TKvPresets::LoadPreset(const std::string& NameOrPath) {
  const bool IsPath = IsPresetPath(NameOrPath);
  const std::string FileName = IsPath ? NameOrPath : PresetFileName(NameOrPath);
  if (!Files.FileExists(FileName))
    return;

  TKvLogic Logic = lgAll;
  TKvEvents Events;
  TKvActions Actions;
  {
    TIniFile Ini;
    Files.LoadIni(Ini, FileName);
    const auto& Sections = Ini.GetSections();
    // Counted before ReadPreset, so an oversized preset is refused before any event or action is
    // created. Exactly 100000 items still load.
    if (static_cast<std::size_t>(std::count_if(Sections.begin(), Sections.end(), IsItemSection)) >
        MaxPresetItems)
      throw Exception(PresetHasTooManyItems(FileName));
    ReadPreset(Ini, EventTypes, ActionTypes, Logic, Events, Actions);
  }
  // Goes first because SetLogic may refuse the value; both lists of the host are then still the
  // old ones.
  Host.SetLogic(Logic);
  Host.SetEvents(Events);
  Host.SetActions(Actions);
  FreeEventList(Events);
  FreeActionList(Actions);

  // A path can name the default preset too; it never becomes the current one.
  const std::string Name = IsPath ? ExtractFileNameNoExt(FileName) : NameOrPath;
  if (!IsDefaultName(Name))
    FCurrentPreset = Name;
}

void TKvPresets::LoadDefaultPreset() {
  if (!FCurrentPreset.empty())
    return;
  try {
    LoadPreset(DefaultPresetName);
  } catch (...) {
    // Keep the project that could not be read, out of reach of the save at exit.
    const std::string FileName = PresetFileName(DefaultPresetName);
    // Where it cannot be set aside, the save at exit leaves it alone instead.
    if (!Files.RenameFile(FileName, FileName + ".bak") && Files.FileExists(FileName))
      KeepUnreadableDefault = true;
    throw;
  }
}

void TKvPresets::SaveDefaultPreset() {
  // Nothing resets the flag, so it holds for the rest of this object's life, even after another
  // preset has been loaded.
  if (KeepUnreadableDefault)
    return;
  SavePreset(DefaultPresetName);
}
