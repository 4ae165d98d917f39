#include "kit/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

std::string ReadFile(const std::filesystem::path& Path, std::uintmax_t From) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return {};
  if (From > 0 && !In.seekg(static_cast<std::streamoff>(From)))
    return {};
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::filesystem::path& Path, std::string_view Bytes,
               std::optional<std::filesystem::perms> Mode) {
  if (Path.has_parent_path()) {
    std::error_code Ignored;
    std::filesystem::create_directories(Path.parent_path(), Ignored);
  }
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    Out.close();
    if (!Out)
      throw std::runtime_error("cannot write " + Path.string());
  }
  if (Mode)
    std::filesystem::permissions(Path, *Mode);
}
