#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "engine/MyKvProject.h"
#include "engine/MyPlanner.h"
#include "platform/IniFile.h"
#include "system/MyModulesText.h"

// A preset is a whole project saved under a name: the file "<name>.kvp" in the presets folder,
// an INI file with the section General (key Logic), then Event1..EventN and Action1..ActionM in
// list order, each with the keys ID and Config (the item's settings text). The project survives
// between runs as the preset "[default]".

// The box texts; lines are separated by a bare CR.
inline constexpr const char* SPresetFileExists = "File already exists!\rOverwrite it?";
inline constexpr const char* SPresetCannotReplace = "Could not replace the file!";

// The most a preset may hold to be loaded: far beyond any real project, and still read into the
// main window in well under a second. A larger preset is refused with an error instead of holding
// up the program (and with it the answer to a termination request) for many seconds.
inline constexpr std::size_t MaxPresetFileSize = 16 * 1024 * 1024;
inline constexpr std::size_t MaxPresetItems = 100000;

// The errors for a preset beyond those limits.
std::string PresetFileTooLarge(const std::string& FileName);
std::string PresetHasTooManyItems(const std::string& FileName);

// The name of the preset that holds the project between runs (matched without regard to case).
inline constexpr const char* DefaultPresetName = "[default]";
inline constexpr const char* PresetExtension = ".kvp";

enum TKvPromptAnswer : std::uint8_t {
  paYes = 0,
  paNo = 1,
  paCancel = 2,
};

// The boxes presets show; the desktop implements them, tests script them. Both are titled
// "Korvane" and block until answered.
class IKvPresetPrompts {
 public:
  virtual ~IKvPresetPrompts() = default;
  // Buttons Yes, No and Cancel; No is the default; Esc or closing the box answers paCancel.
  virtual TKvPromptAnswer Confirm(const std::string& Text) = 0;
  // A warning box with an OK button.
  virtual void Warning(const std::string& Text) = 0;
};

// The file operations of loading and saving, so that tests can make any of them fail.
// Failures raise Exception with the texts "Cannot create file "<path>". <reason>" (folders
// included) and "Cannot open file "<path>". <reason>".
class IKvPresetFiles {
 public:
  virtual ~IKvPresetFiles() = default;
  // Exists and is not a folder; links are followed.
  virtual bool FileExists(const std::string& FileName) = 0;
  // Creates the folder and every missing parent, each with mode 0700.
  virtual void ForceDirectories(const std::string& Folder) = 0;
  // Refuses a file larger than MaxPresetFileSize with PresetFileTooLarge.
  virtual void LoadIni(TIniFile& Ini, const std::string& FileName) = 0;
  // Replaces FileName atomically: it holds either its old or its new content, never a part.
  virtual void SaveIni(const TIniFile& Ini, const std::string& FileName) = 0;
  // Renames From over To, replacing it; False when that failed.
  virtual bool RenameFile(const std::string& From, const std::string& To) = 0;
};

// The real file system; preset files get mode 0600.
class TKvDiskPresetFiles : public IKvPresetFiles {
 public:
  bool FileExists(const std::string& FileName) override;
  void ForceDirectories(const std::string& Folder) override;
  void LoadIni(TIniFile& Ini, const std::string& FileName) override;
  void SaveIni(const TIniFile& Ini, const std::string& FileName) override;
  bool RenameFile(const std::string& From, const std::string& To) override;
};

// Writes the project into an empty INI document. Raises Exception when a settings text would
// break the file (a line break in it).
void WritePreset(TIniFile& Ini, TKvLogic Logic, const TKvEvents& Events, const TKvActions& Actions);

// Reads a project: Logic from General/Logic (0 when missing or no whole number, kept modulo 256),
// then every section in file order whose name begins with "Event" or "Action" (any case) and
// whose ID names a type of that family in the registry; other sections are skipped silently.
// Events and Actions are emptied first and receive new objects the caller owns. A Config the
// settings codec rejects raises; what was read before it stays in the lists.
void ReadPreset(const TIniFile& Ini, const TKvEvents& EventTypes, const TKvActions& ActionTypes,
                TKvLogic& Logic, TKvEvents& Events, TKvActions& Actions);

// True when S names a file by path rather than a preset by name: it holds "/" or "\".
bool IsPresetPath(std::string_view S);
// True when a name from outside (the web) may only name a preset inside the presets folder: it
// holds no "/", "\", ":" and no byte below 32 (NUL included).
bool IsBarePresetName(std::string_view Name);

// The names of the preset files in PresetsDir: every entry whose name ends exactly in ".kvp"
// (folders, links and dot files included), without that ending, sorted by name without regard to
// ASCII case. "[default]" (any case) only when IncludeDefault. A missing folder gives an empty
// list. Reads nothing but the folder, so any thread may call it.
TStringsArray ListPresets(const std::filesystem::path& PresetsDir, bool IncludeDefault);

// Moves projects between preset files and the main window. GUI thread only.
class TKvPresets {
 public:
  // Files: none means the real file system. Every reference must outlive this object.
  TKvPresets(std::filesystem::path PresetsDir, const TKvEvents& EventTypes,
             const TKvActions& ActionTypes, IKvProjectHost& Host, IKvPresetPrompts& Prompts,
             IKvPresetFiles* Files = nullptr);

  // The presets folder; fixed for the object's life.
  const std::filesystem::path PresetsDir;

  // The name of the preset last loaded or saved by name; empty at first, never "[default]".
  const std::string& CurrentPreset() const { return FCurrentPreset; }

  // The file of a preset name.
  std::string PresetFileName(const std::string& Name) const;

  // Saves the host's project as the preset Name. An existing file is replaced only when the user
  // confirms (the default preset without asking) and only as a whole: when the old file cannot be
  // replaced, a warning says so and it stays as it was. Other failures raise. CurrentPreset
  // becomes Name once the file is written, unless Name is "[default]" (any case, always written
  // as "[default].kvp"). A Name holding "/" or NUL is refused with an error, since it would leave
  // the presets folder.
  void SavePreset(const std::string& Name);

  // Loads a preset into the host: NameOrPath is a file path (extension included) when it holds
  // "/" or "\", else a preset name. A missing file changes nothing. An unreadable file, one beyond
  // MaxPresetFileSize or MaxPresetItems, a Config the codec rejects or a logic the host refuses
  // raises before the host's lists change.
  // CurrentPreset becomes the name (for a path its file name without extension) unless that is
  // "[default]". It does not look at the planner: that is the caller's rule.
  void LoadPreset(const std::string& NameOrPath);

  // At start-up: loads "[default]" while CurrentPreset is empty. When that raises, the file is
  // first kept as "[default].kvp.bak" (replacing an older one), so the save at exit cannot
  // overwrite it; then the error goes on to the caller.
  void LoadDefaultPreset();
  // At exit.
  void SaveDefaultPreset();

  TStringsArray ListPresets(bool IncludeDefault) const {
    return ::ListPresets(PresetsDir, IncludeDefault);
  }

 private:
  const TKvEvents& EventTypes;
  const TKvActions& ActionTypes;
  IKvProjectHost& Host;
  IKvPresetPrompts& Prompts;
  std::unique_ptr<IKvPresetFiles> OwnFiles;
  IKvPresetFiles& Files;
  std::string FCurrentPreset;
  // The default preset could not be read nor set aside: it is not overwritten.
  bool KeepUnreadableDefault = false;
};
