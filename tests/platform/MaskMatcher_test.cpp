#include <gtest/gtest.h>

#include <string>

#include "platform/MaskMatcher.h"

namespace {

struct TMatchCase {
  const char* Mask;
  const char* Text;
  bool Expected;
};

TEST(MaskMatcher, MatchesWholeTextByTheRules) {
  const TMatchCase Cases[] = {
      // Stars: any run, the empty one too, anywhere.
      {"*", "", true},
      {"*", "anything at all", true},
      {"*Notepad", "Untitled - Notepad", true},
      {"*Notepad", "Untitled - Notepad++", false},
      {"*Notepad*", "Untitled - Notepad++", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"**x**", "x", true},
      {"*ab", "aab", true},
      {"*aab", "aaab", true},
      // Question marks take exactly one character.
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"a?c", "abc", true},
      {"???", "ab", false},
      {"*?", "", false},
      // One character is one code point.
      {"caf?", "caf\xC3\xA9", true},
      {"?", "\xE2\x82\xAC", true},
      {"??", "\xE2\x82\xAC", false},
      // ASCII letters ignore case; other characters compare exactly.
      {"*NOTEPAD", "untitled - notepad", true},
      {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", false},
      // Sets, ranges, negation.
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-c]", "B", true},
      {"[A-C]", "b", true},
      {"[a-c]", "d", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[!a-c]", "", false},
      {"[0-9][0-9]", "42", true},
      {"[a-ce-g]", "f", true},
      {"[a-ce-g]", "d", false},
      {"[z-a]", "m", false},
      {"[a-]", "-", true},
      {"[a-]", "a", true},
      {"[a-b-d]", "-", true},
      {"[[]", "[", true},
      {"[*?]", "*", true},
      {"[*?]", "x", false},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      // Brackets alone are plain characters outside a set.
      {"a]b", "a]b", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "abc", true},
      {"abc", "abcd", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MatchesMask(C.Text, C.Mask), C.Expected) << "mask " << C.Mask << " text " << C.Text;
}

TEST(MaskMatcher, InvalidMasksNameTheFaultPosition) {
  const std::pair<const char*, const char*> Cases[] = {
      {"*[abc", "'*[abc' is an invalid mask at (6)"},
      {"*[", "'*[' is an invalid mask at (3)"},
      {"[!", "'[!' is an invalid mask at (3)"},
      {"a[b-", "'a[b-' is an invalid mask at (5)"},
      {"x[]", "'x[]' is an invalid mask at (3)"},
      {"[!]", "'[!]' is an invalid mask at (3)"},
      {"[-a]", "'[-a]' is an invalid mask at (2)"},
      {"*[!-a]", "'*[!-a]' is an invalid mask at (4)"},
      // Positions count characters, not bytes.
      {"\xC3\xA9[", "'\xC3\xA9[' is an invalid mask at (3)"},
  };
  for (const auto& [Mask, Text] : Cases) {
    try {
      TMask M(Mask);
      ADD_FAILURE() << "no error for " << Mask;
    } catch (const EMaskException& E) {
      EXPECT_EQ(std::string(E.what()), Text);
    }
  }
}

TEST(MaskMatcher, ValidatesBeforeMatchingAnything) {
  // The fault lies after a part that could never match: it is still reported.
  EXPECT_THROW(MatchesMask("zzz", "a*[b"), EMaskException);
  EXPECT_THROW(MatchesMask("", "[]"), EMaskException);
}

TEST(MaskMatcher, ManyStarsOverALongText) {
  // A naive backtracking matcher would not finish this.
  std::string Text(5000, 'a');
  EXPECT_FALSE(MatchesMask(Text, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesMask(Text + "b", "*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
