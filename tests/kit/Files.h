#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The whole file as bytes, from byte From on; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& Path, std::uintmax_t From = 0);

// Makes the file hold exactly Bytes, creating it (and its folder) when missing; with a Mode, the
// file gets those permissions. Raises std::runtime_error when it cannot, so a test never runs on
// a fixture it failed to write.
void WriteFile(const std::filesystem::path& Path, std::string_view Bytes,
               std::optional<std::filesystem::perms> Mode = std::nullopt);
