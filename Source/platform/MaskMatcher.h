#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// Raised for a mask that cannot be matched.
class EMaskException : public Exception {
 public:
  using Exception::Exception;
};

// A file-name style mask: "*" any run, "?" one character, "[set]" one character of the set
// ("!" first negates; "a-z" a range), everything else itself. ASCII letters match without
// regard to case. The whole text must match the whole mask. Masks and texts are UTF-8; a
// character is one code point.
class TMask {
 public:
  // Raises EMaskException "'<mask>' is an invalid mask at (<position>)" for an unclosed or
  // empty set or a set beginning with "-"; the position counts characters from 1.
  explicit TMask(std::string_view Mask);

  bool Matches(std::string_view Text) const;

 private:
  struct TRange {
    char32_t Low, High;
  };
  struct TToken {
    enum TKind : std::uint8_t { Literal, AnyOne, AnyRun, Set } Kind = Literal;
    char32_t Char = 0;  // Literal, folded
    bool Negated = false;
    std::vector<TRange> Ranges;  // Set, folded
  };
  static TToken Token(TToken::TKind Kind);
  bool MatchesAt(const TToken& Token, char32_t C) const;

  std::vector<TToken> Tokens;
};

// TMask(Mask).Matches(Text).
bool MatchesMask(std::string_view Text, std::string_view Mask);
