#pragma once

#include <string>
#include <string_view>

// Case rules and digits of the ASCII range only: every other byte compares and passes exactly,
// whatever the locale. Safe on any thread.

// True when A and B are equal with A-Z and a-z taken as the same.
bool SameText(std::string_view A, std::string_view B);
// Three-way comparison with A-Z and a-z taken as the same: below, at or above 0.
int CompareText(std::string_view A, std::string_view B);
// Only a to z change.
std::string UpperCaseAscii(std::string_view S);
// S without the bytes from 0 to the space at both ends.
std::string_view TrimBlanks(std::string_view S);
// The value of a hexadecimal digit in either case; -1 for any other byte.
int HexDigitValue(char C);
