#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// A fresh folder, removed with everything in it at the end. Under is where it is made: the
// system's temporary folder, or "/tmp" where socket paths inside must stay short whatever
// TMPDIR says. Raises when the folder cannot be made.
struct TTempDir {
  explicit TTempDir(const std::filesystem::path& Under = std::filesystem::temp_directory_path()) {
    std::string Pattern = (Under / "korvane-XXXXXX").string();
    if (!::mkdtemp(Pattern.data()))
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + Pattern);
    Path = Pattern;
  }
  ~TTempDir() {
    // A test may have taken rights away from the folder itself.
    std::error_code Ignored;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, Ignored);
    std::filesystem::remove_all(Path, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  std::filesystem::path Path;
};

// Sets (or, with no value, removes) an environment variable for a scope, then puts it back.
class TEnvScope {
 public:
  TEnvScope(const char* Name, const std::optional<std::string>& Value) : Name(Name) {
    if (const char* Old = std::getenv(Name))
      Previous = Old;
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  // A null Value removes the variable.
  TEnvScope(const char* Name, const char* Value)
      : TEnvScope(Name, Value ? std::optional<std::string>(Value) : std::nullopt) {}
  // Leaves the variable as it is; whatever the test does to it is undone at the end.
  explicit TEnvScope(const char* Name) : Name(Name) {
    if (const char* Old = std::getenv(Name))
      Previous = Old;
  }
  ~TEnvScope() {
    if (Previous)
      ::setenv(Name, Previous->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  const char* Name;
  std::optional<std::string> Previous;
};

// Private folders for the program's settings, the desktop's settings and the run-time files, for
// a whole test process: KORVANE_CONFIG_DIR, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into them
// (the run-time folder private to the user, as the desktop makes it) until it ends.
struct TPrivateFolders {
  TPrivateFolders() {
    for (const auto* Folder : {&Config, &Xdg, &Run})
      std::filesystem::create_directories(*Folder);
    std::filesystem::permissions(Run, std::filesystem::perms::owner_all);
  }
  TTempDir Root;
  std::filesystem::path Config = Root.Path / "config", Xdg = Root.Path / "xdg",
                        Run = Root.Path / "run";
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.string()};
  TEnvScope XdgEnv{"XDG_CONFIG_HOME", Xdg.string()};
  TEnvScope RunEnv{"XDG_RUNTIME_DIR", Run.string()};
};
