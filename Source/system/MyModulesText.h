#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/Clock.h"

// Plain text routines: no state, safe on any thread. Texts are bytes; case rules touch only
// the ASCII letters, every other byte compares and passes exactly.

// Reads a whole number: leading spaces, an optional sign, then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". The value must fit signed 32 bits (hexadecimal
// 80000000..FFFFFFFF reads negative). Anything else, trailing blanks included, gives nullopt;
// each caller applies its own fallback.
std::optional<std::int32_t> ReadWholeNumber(std::string_view S);
// The same rule for 64-bit values (sizes): a value beyond the 64-bit range is held at its end.
std::optional<std::int64_t> ReadWholeNumber64(std::string_view S);

// SameText, CompareText and UpperCaseAscii come with platform/AsciiText.h.
// Every byte from 0 to the space removed at both ends.
std::string TrimText(std::string_view S);

using TStringsArray = std::vector<std::string>;
using TIntegerArray = std::vector<std::int32_t>;

// Time text: hours without leading zeros and without an upper limit, then two-digit minutes and
// seconds, joined by colons ("0:00:00", "25:01:01", "100:00:00").

// H * 3600 + M * 60 + S, wrapped to 32 bits.
std::int32_t HMSToSeconds(std::int32_t H, std::int32_t M, std::int32_t S);
// Leaves H, M and S alone when Secs is negative.
void SecondsToHMS(std::int32_t Secs, std::int32_t& H, std::int32_t& M, std::int32_t& S);
std::string SecondsToTimeText(std::int64_t Secs);
// Whole days count as 24 hours each; milliseconds are dropped.
std::string DateTimeToTimeText(TDateTime Value);
// Default unless S has exactly three colon-separated parts; a part that is not a whole number
// counts 0 and no part is range-checked.
std::int64_t TimeTextToSeconds(std::string_view S, std::int64_t Default);
// A time of day (whole part 0); Default unless S has three parts within 0-23, 0-59, 0-59.
TDateTime TimeTextToDateTime(std::string_view S, TDateTime Default);

// S cut to MaxLen characters (UTF-8 code points, never split), the last three being "...".
std::string ShortenText(std::string_view S, std::int32_t MaxLen);
// Every piece between separators, empty pieces kept; always at least one element.
TStringsArray SplitText(std::string_view S, std::string_view Separator);
// S trimmed, every "&" removed.
std::string StripAccelChars(std::string_view S);
// The name after the last "/" or "\", without its extension (from the last ".").
std::string ExtractFileNameNoExt(std::string_view FileName);
// "100|150|100|": every value followed by a bar.
std::string IntArrayToText(const TIntegerArray& A);
// The whole numbers between bars; empty and unreadable pieces, and the smallest 32-bit value,
// are skipped.
TIntegerArray TextToIntArray(std::string_view S);
// S begins with Prefix, ASCII letters compared without case.
bool TextStartsWith(std::string_view S, std::string_view Prefix);
// Entities for & blank < > " ' and "<br>" for CR LF and lone CR; a lone LF stays.
std::string HTMLEncode(std::string_view S);
// The 32-bit truth value that system interfaces take.
std::int32_t BoolToBOOL(bool B);
