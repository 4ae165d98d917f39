#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"

// An INI document held in memory, used for the settings file and the preset files.
//
// Everything is bytes: names and values pass through unchanged, NUL and codes 128 to 255
// included. Section and key names are matched without regard to ASCII case; the first match wins.
//
// Reading: lines end at CR LF, LF or a lone CR; a UTF-8 byte-order mark at the start is skipped.
// Each line is trimmed of codes 0 to 32 at both ends. Empty lines and lines beginning with ";" are
// dropped. A line beginning with "[" and ending with "]" opens a section named by the trimmed text
// between them; sections with the same name stay separate sections. Lines before the first section
// are dropped. Inside a section a line holding "=" is a key, split at its first "=", key and value
// trimmed; any other line is kept as it stands (it is no key, but it is written back).
//
// Writing: per section "[name]", then "key=value" or the kept line, then one empty line, each line
// ended by CR LF.
//
// Finding a section by name takes constant time, so a document of any size is read and written in
// time linear in its size. A section's name stays as it was made.
class TIniFile {
 public:
  struct TLine {
    bool IsKey = true;
    // For a kept line that is no key: the whole line.
    std::string Key;
    std::string Value;
  };

  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;

    // The value of the first line holding Key; none when the section has no such key.
    std::optional<std::string> Find(std::string_view Key) const;
    // The value of Key, or Default when the section has no such key.
    std::string ReadString(std::string_view Key, std::string_view Default) const;
    // Sets the first line holding Key (it takes this spelling of the key) or appends a new one.
    void WriteString(std::string_view Key, std::string_view Value);
  };

  TIniFile() = default;
  explicit TIniFile(std::string_view Text) { SetText(Text); }

  // Replaces the whole document by the one Text holds.
  void SetText(std::string_view Text);
  std::string GetText() const;

  // Reads the file whole. Raises Exception "Cannot open file "<path>". <reason>", and
  // EFileTooLarge when it holds more than MaxBytes (nothing beyond that is read).
  void LoadFromFile(const std::string& Path,
                    std::size_t MaxBytes = std::numeric_limits<std::size_t>::max());
  // Writes the document to Path atomically with the given permission bits (WriteFileAtomically).
  void SaveToFile(const std::string& Path, mode_t Mode) const;

  void Clear();

  // Every section in file order, duplicates included.
  const std::vector<TSection>& GetSections() const { return Sections; }

  // The first section named Section; null when there is none.
  const TSection* FindSection(std::string_view Section) const;
  bool SectionExists(std::string_view Section) const { return FindSection(Section) != nullptr; }

  // Section and key name the first section of that name and its first line with that key.
  std::optional<std::string> Find(std::string_view Section, std::string_view Key) const;
  bool ValueExists(std::string_view Section, std::string_view Key) const {
    return Find(Section, Key).has_value();
  }
  std::string ReadString(std::string_view Section, std::string_view Key,
                         std::string_view Default) const;

  // Sets the key in the first section of that name: a key already there keeps its place and takes
  // this spelling and the new value, a missing key is appended to the section, a missing section
  // is appended to the document. Raises Exception when the section or key name or the value holds
  // CR or LF, or the key holds "=": the file could not be read back as written.
  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);

  // Appends a section of its own even when one of that name exists (preset files number theirs).
  TSection& AppendSection(std::string_view Name);

 private:
  TSection* FindSectionToWrite(std::string_view Section);
  TSection& AddSection(std::string Name);

  std::vector<TSection> Sections;
  // The first section of each name, by its name in lower case.
  std::unordered_map<std::string, std::size_t> FirstSection;
};

class EFileTooLarge : public Exception {
 public:
  EFileTooLarge(const std::string& Path, std::size_t MaxBytes);
};

// Writes Data to Path so that Path holds either its old or its new content, never a part:
// a temporary file ".<name>.XXXXXX" in the same folder, given Mode, filled, flushed to disk and
// renamed over Path. When Path is a symbolic link (or a chain of them), the file it leads to is
// written this way in that file's folder, so the link stays; a link to nothing creates the file it
// names. On failure the temporary file is removed, Path is untouched and Exception
// "Cannot create file "<path>". <reason>" is raised.
void WriteFileAtomically(const std::string& Path, std::string_view Data, mode_t Mode);

// Removes what WriteFileAtomically leaves behind when the process dies in the middle: the regular
// files of Folder named "." + a name IsOurs accepts + "." + six letters or digits, last modified
// before Before, that no writer is filling right now. Nothing else is touched; the number removed.
int RemoveStaleTemporaries(const std::string& Folder,
                           const std::function<bool(std::string_view Name)>& IsOurs,
                           const timespec& Before);

// Creates Folder and every missing parent, level by level, each with mode 0700 whatever the
// umask; folders already there stay as they are. 0 when Folder then is a folder, else the error.
int ForcePrivateFolders(const std::string& Folder);
