#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"

// Settings text of an item: "KEY=value;" pairs with "%XX" escapes. The text form is stored in
// preset files, so every byte of it is fixed. Texts are bytes; 128..255 pass unchanged.

class EQueryStr : public Exception {
 public:
  using Exception::Exception;
};

class TQueryStr {
 public:
  static constexpr char EscapeChar = '%';
  static constexpr char PairTerminator = ';';
  static constexpr char KeySeparator = '=';

  // Raises EQueryStr when the key and value lists have come apart.
  int GetCount() const;
  // The stored (trimmed, upper-cased) key and its value at Index, in insertion order.
  const std::string& Key(int Index) const { return Keys.at(static_cast<std::size_t>(Index)); }
  const std::string& Value(int Index) const { return Values.at(static_cast<std::size_t>(Index)); }

  // The empty text when the key is absent.
  std::string ReadString(std::string_view Name) const;
  // An existing key keeps its position; a new one is appended. The value is stored untrimmed.
  void WriteString(std::string_view Name, std::string_view Value);
  // 0 when the value is missing or not a whole number.
  std::int32_t ReadInteger(std::string_view Name) const;
  void WriteInteger(std::string_view Name, std::int32_t Value);
  // False when missing or unreadable.
  bool ReadBool(std::string_view Name) const;
  void WriteBool(std::string_view Name, bool Value);

  // Adds the pairs of S to those already held; a key met again replaces the value. On an error
  // the pairs stored before it stay.
  void SetText(std::string_view S);
  std::string GetText() const;

  static std::string Escape(std::string_view S);
  static std::string Unescape(std::string_view S);
  static bool NeedsEscape(char C);

 private:
  static std::string MakeKey(std::string_view Name);

  // Two parallel lists keep the insertion order; the index finds a key in constant time.
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  std::unordered_map<std::string, std::size_t> Index;
};

// Upper-case hexadecimal digits only, most significant first; the empty text is 0. Raises
// Exception "Invalid Hex: " plus S for any other character.
std::int32_t HexToInt(std::string_view S);
// "True"/"False" with UseWords, else "1"/"0".
std::string BoolToText(bool Value, bool UseWords);
// "1" or "TRUE" in any case is true, "0" or "FALSE" false, anything else Default (untrimmed).
bool TextToBool(std::string_view S, bool Default);
