#include "engine/MyQueryStr.h"

#include "system/MyModulesText.h"

int TQueryStr::GetCount() const {
  if (Keys.size() != Values.size()) {
    throw EQueryStr("Keys and Values are not synchronized: " + std::to_string(Keys.size()) +
                    " <> " + std::to_string(Values.size()));
  }
  return static_cast<int>(Keys.size());
}

std::string TQueryStr::MakeKey(std::string_view Name) {
  return UpperCaseAscii(TrimText(Name));
}

std::string TQueryStr::ReadString(std::string_view Name) const {
  auto Found = Index.find(MakeKey(Name));
  return Found == Index.end() ? std::string() : Values[Found->second];
}

void TQueryStr::WriteString(std::string_view Name, std::string_view Value) {
  std::string Key = MakeKey(Name);
  if (Key.empty())
    throw EQueryStr("Trying to set an empty key");
  auto Found = Index.find(Key);
  if (Found != Index.end()) {
    Values[Found->second] = std::string(Value);
    return;
  }
  Index.emplace(Key, Keys.size());
  Keys.push_back(std::move(Key));
  Values.emplace_back(Value);
}

std::int32_t TQueryStr::ReadInteger(std::string_view Name) const {
  return ReadWholeNumber(ReadString(Name)).value_or(0);
}

void TQueryStr::WriteInteger(std::string_view Name, std::int32_t Value) {
  WriteString(Name, std::to_string(Value));
}

bool TQueryStr::ReadBool(std::string_view Name) const {
  return TextToBool(ReadString(Name), false);
}

void TQueryStr::WriteBool(std::string_view Name, bool Value) {
  WriteString(Name, BoolToText(Value, true));
}

void TQueryStr::SetText(std::string_view S) {
  // Zero-based form of the format's rule: a single character left at the end is never parsed.
  std::size_t P = 0;
  while (P + 1 < S.size()) {
    const std::size_t E = S.find(KeySeparator, P);
    if (E == std::string_view::npos)
      break;
    std::size_t T = S.find(PairTerminator, E);
    if (T == std::string_view::npos)
      T = S.size();
    // The value is unescaped first, so its error wins when both halves are malformed.
    const std::string Value = Unescape(S.substr(E + 1, T - E - 1));
    const std::string Key = Unescape(S.substr(P, E - P));
    WriteString(Key, Value);
    P = T + 1;
  }
}

std::string TQueryStr::GetText() const {
  const int Count = GetCount();
  std::string Result;
  for (int I = 0; I < Count; ++I) {
    Result += Escape(Keys[static_cast<std::size_t>(I)]);
    Result += KeySeparator;
    Result += Escape(Values[static_cast<std::size_t>(I)]);
    Result += PairTerminator;
  }
  return Result;
}

bool TQueryStr::NeedsEscape(char C) {
  const auto Code = static_cast<unsigned char>(C);
  return (Code >= 1 && Code <= 31) || C == EscapeChar || C == PairTerminator || C == KeySeparator;
}

std::string TQueryStr::Escape(std::string_view S) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Result;
  Result.reserve(S.size());
  for (char C : S) {
    if (NeedsEscape(C)) {
      const auto Code = static_cast<unsigned char>(C);
      Result += EscapeChar;
      Result += Digits[Code >> 4];
      Result += Digits[Code & 0x0F];
    } else {
      Result += C;
    }
  }
  return Result;
}

std::string TQueryStr::Unescape(std::string_view S) {
  std::string Result;
  Result.reserve(S.size());
  std::size_t P = 0;
  while (P < S.size()) {
    if (S[P] == EscapeChar) {
      if (S.size() - P - 1 < 2)
        throw EQueryStr("Incorrectly escaped string: " + std::string(S));
      Result += static_cast<char>(HexToInt(S.substr(P + 1, 2)));
      P += 3;
    } else {
      Result += S[P];
      ++P;
    }
  }
  return Result;
}

std::int32_t HexToInt(std::string_view S) {
  // Unsigned accumulation wraps instead of overflowing on long texts.
  std::uint32_t Result = 0;
  for (char C : S) {
    std::uint32_t Digit;
    if (C >= '0' && C <= '9') {
      Digit = static_cast<std::uint32_t>(C - '0');
    } else if (C >= 'A' && C <= 'F') {
      Digit = static_cast<std::uint32_t>(C - 'A' + 10);
    } else {
      throw Exception("Invalid Hex: " + std::string(S));
    }
    Result = Result * 16 + Digit;
  }
  return static_cast<std::int32_t>(Result);
}

std::string BoolToText(bool Value, bool UseWords) {
  if (UseWords)
    return Value ? "True" : "False";
  return Value ? "1" : "0";
}

bool TextToBool(std::string_view S, bool Default) {
  if (S == "1")
    return true;
  if (S == "0")
    return false;
  const std::string Upper = UpperCaseAscii(S);
  if (Upper == "TRUE")
    return true;
  if (Upper == "FALSE")
    return false;
  return Default;
}
