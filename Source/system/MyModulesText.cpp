#include "system/MyModulesText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// What a whole-number text holds: its sign, its base and its magnitude, the magnitude held at
// 2^63 once it passes it, so no digit count can overflow. None when S breaks the rule.
struct TWholeNumberText {
  bool Negative = false;
  bool Hex = false;
  std::uint64_t Magnitude = 0;
};
constexpr std::uint64_t MagnitudeCap = std::uint64_t{1} << 63;

std::optional<TWholeNumberText> ScanWholeNumber(std::string_view S) {
  TWholeNumberText N;
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ')
    ++I;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) {
    N.Negative = S[I] == '-';
    ++I;
  }
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    N.Hex = true;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    N.Hex = true;
    I += 2;
  }
  if (I >= S.size())
    return std::nullopt;
  const int Base = N.Hex ? 16 : 10;
  for (; I < S.size(); ++I) {
    const int Digit = HexDigitValue(S[I]);
    if (Digit < 0 || Digit >= Base)
      return std::nullopt;
    // Checked before the step: a magnitude just below the cap times 16 would wrap.
    const auto D = static_cast<std::uint64_t>(Digit);
    if (N.Magnitude > (MagnitudeCap - D) / static_cast<std::uint64_t>(Base))
      N.Magnitude = MagnitudeCap;
    else
      N.Magnitude = N.Magnitude * static_cast<std::uint64_t>(Base) + D;
  }
  return N;
}

}  // namespace

std::optional<std::int32_t> ReadWholeNumber(std::string_view S) {
  const std::optional<TWholeNumberText> N = ScanWholeNumber(S);
  if (!N)
    return std::nullopt;
  const std::uint64_t Limit =
      N->Hex ? 0xFFFFFFFFull : (N->Negative ? 0x80000000ull : 0x7FFFFFFFull);
  if (N->Magnitude > Limit)
    return std::nullopt;
  // Unsigned arithmetic wraps by definition: hex 80000000..FFFFFFFF reads negative and a sign
  // before a hex value negates it modulo 2^32.
  std::uint32_t Bits = static_cast<std::uint32_t>(N->Magnitude);
  if (N->Negative)
    Bits = 0u - Bits;
  return static_cast<std::int32_t>(Bits);
}

std::optional<std::int64_t> ReadWholeNumber64(std::string_view S) {
  const std::optional<TWholeNumberText> N = ScanWholeNumber(S);
  if (!N)
    return std::nullopt;
  if (N->Negative)
    return N->Magnitude >= MagnitudeCap ? INT64_MIN : -static_cast<std::int64_t>(N->Magnitude);
  return N->Magnitude >= MagnitudeCap ? INT64_MAX : static_cast<std::int64_t>(N->Magnitude);
}

std::string TrimText(std::string_view S) {
  return std::string(TrimBlanks(S));
}

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;

std::string FormatTimeText(std::int64_t H, std::int64_t M, std::int64_t S) {
  std::string Result = std::to_string(H) + ":";
  if (M < 10)
    Result += '0';
  Result += std::to_string(M) + ":";
  if (S < 10)
    Result += '0';
  Result += std::to_string(S);
  return Result;
}

std::int32_t WholeNumberOrZero(std::string_view S) {
  return ReadWholeNumber(S).value_or(0);
}

bool IsContinuationByte(char C) {
  return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

}  // namespace

std::int32_t HMSToSeconds(std::int32_t H, std::int32_t M, std::int32_t S) {
  // Formed in 64 bits so no signed overflow occurs; the result wraps like 32-bit arithmetic.
  const std::int64_t Total = std::int64_t{H} * 3600 + std::int64_t{M} * 60 + S;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Total));
}

void SecondsToHMS(std::int32_t Secs, std::int32_t& H, std::int32_t& M, std::int32_t& S) {
  if (Secs < 0)
    return;
  H = Secs / 3600;
  M = (Secs % 3600) / 60;
  S = (Secs % 3600) % 60;
}

std::string SecondsToTimeText(std::int64_t Secs) {
  const std::int64_t H = Secs / 3600;
  const std::int64_t M = (Secs - H * 3600) / 60;
  const std::int64_t S = Secs - M * 60 - H * 3600;
  return FormatTimeText(H, M, S);
}

std::string DateTimeToTimeText(TDateTime Value) {
  // Decoded from the value rounded to the millisecond, so 0.9999999999 is a whole day and not
  // 23:59:59 with a day lost. Absurd values are clamped rather than overflowing the conversion.
  if (!std::isfinite(Value))
    Value = 0;
  Value = std::clamp(Value, -1e11, 1e11);
  const std::int64_t TotalMs = std::llround(Value * static_cast<double>(MSecsPerDay));
  const std::int64_t Days = TotalMs / MSecsPerDay;
  const std::int64_t DayMs = (TotalMs < 0 ? -TotalMs : TotalMs) % MSecsPerDay;
  const std::int64_t DaySecs = DayMs / 1000;
  return FormatTimeText(Days * 24 + DaySecs / 3600, (DaySecs / 60) % 60, DaySecs % 60);
}

std::int64_t TimeTextToSeconds(std::string_view S, std::int64_t Default) {
  const TStringsArray Parts = SplitText(S, ":");
  if (Parts.size() != 3)
    return Default;
  // 64-bit products: a hand-edited "600000:00:00" must not wrap to a negative duration.
  return std::int64_t{WholeNumberOrZero(Parts[0])} * 3600 +
         std::int64_t{WholeNumberOrZero(Parts[1])} * 60 + WholeNumberOrZero(Parts[2]);
}

TDateTime TimeTextToDateTime(std::string_view S, TDateTime Default) {
  const TStringsArray Parts = SplitText(S, ":");
  if (Parts.size() != 3)
    return Default;
  const std::int32_t H = WholeNumberOrZero(Parts[0]);
  const std::int32_t M = WholeNumberOrZero(Parts[1]);
  const std::int32_t Sec = WholeNumberOrZero(Parts[2]);
  if (H < 0 || H > 23 || M < 0 || M > 59 || Sec < 0 || Sec > 59)
    return Default;
  const std::int64_t Ms = (std::int64_t{H} * 3600 + M * 60 + Sec) * 1000;
  return static_cast<double>(Ms) / static_cast<double>(MSecsPerDay);
}

std::string ShortenText(std::string_view S, std::int32_t MaxLen) {
  std::int64_t Length = 0;
  for (char C : S) {
    if (!IsContinuationByte(C))
      ++Length;
  }
  if (MaxLen >= Length)
    return std::string(S);
  // Keep MaxLen - 3 characters: cut at the byte that starts the next one.
  const std::int64_t Keep = std::int64_t{MaxLen} - 3;
  std::size_t Cut = 0;
  for (std::int64_t Seen = 0; Cut < S.size(); ++Cut) {
    if (!IsContinuationByte(S[Cut]) && Seen++ == Keep)
      break;
  }
  return std::string(S.substr(0, Keep > 0 ? Cut : 0)) + "...";
}

TStringsArray SplitText(std::string_view S, std::string_view Separator) {
  TStringsArray Result;
  std::size_t From = 0;
  if (!Separator.empty()) {
    for (std::size_t P = S.find(Separator); P != std::string_view::npos;
         P = S.find(Separator, From)) {
      Result.emplace_back(S.substr(From, P - From));
      From = P + Separator.size();
    }
  }
  Result.emplace_back(S.substr(From));
  return Result;
}

std::string StripAccelChars(std::string_view S) {
  std::string Result = TrimText(S);
  std::erase(Result, '&');
  return Result;
}

std::string ExtractFileNameNoExt(std::string_view FileName) {
  const std::size_t Slash = FileName.find_last_of("/\\");
  std::string_view Name = Slash == std::string_view::npos ? FileName : FileName.substr(Slash + 1);
  const std::size_t Dot = Name.rfind('.');
  if (Dot != std::string_view::npos)
    Name = Name.substr(0, Dot);
  return std::string(Name);
}

std::string IntArrayToText(const TIntegerArray& A) {
  std::string Result;
  for (std::int32_t Value : A) {
    Result += std::to_string(Value);
    Result += '|';
  }
  return Result;
}

TIntegerArray TextToIntArray(std::string_view S) {
  constexpr std::int32_t Skip = INT32_MIN;
  TIntegerArray Result;
  for (const std::string& Part : SplitText(S, "|")) {
    if (Part.empty())
      continue;
    const std::int32_t Value = ReadWholeNumber(Part).value_or(Skip);
    if (Value != Skip)
      Result.push_back(Value);
  }
  return Result;
}

bool TextStartsWith(std::string_view S, std::string_view Prefix) {
  return Prefix.size() <= S.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

std::string HTMLEncode(std::string_view S) {
  // One pass gives the same bytes as replacing each item in turn over the whole text: "&" goes
  // first, and no entity inserted later holds a character that a later step would replace.
  std::string Result;
  Result.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    switch (S[I]) {
      case '&':
        Result += "&amp;";
        break;
      case ' ':
        Result += "&nbsp;";
        break;
      case '<':
        Result += "&lt;";
        break;
      case '>':
        Result += "&gt;";
        break;
      case '"':
        Result += "&quot;";
        break;
      case '\'':
        Result += "&apos;";
        break;
      case '\r':
        Result += "<br>";
        if (I + 1 < S.size() && S[I + 1] == '\n')
          ++I;
        break;
      default:
        Result += S[I];
    }
  }
  return Result;
}

std::int32_t BoolToBOOL(bool B) {
  return B ? 1 : 0;
}
