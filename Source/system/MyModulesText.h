#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Plain text routines: no state, safe on any thread. Texts are bytes; case rules touch only
// the ASCII letters, every other byte compares and passes exactly.

// Reads a whole number: leading spaces, an optional sign, then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". The value must fit signed 32 bits (hexadecimal
// 80000000..FFFFFFFF reads negative). Anything else, trailing blanks included, gives nullopt;
// each caller applies its own fallback.
std::optional<std::int32_t> ReadWholeNumber(std::string_view S);

// True when A and B are equal with A-Z and a-z taken as the same.
bool SameText(std::string_view A, std::string_view B);
// Three-way comparison with A-Z and a-z taken as the same: below, at or above 0.
int CompareText(std::string_view A, std::string_view B);
// Only a to z change.
std::string UpperCaseAscii(std::string_view S);
// Every byte from 0 to the space removed at both ends.
std::string TrimText(std::string_view S);
