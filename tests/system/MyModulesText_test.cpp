#include "system/MyModulesText.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

struct NumberCase {
  std::string Text;
  std::optional<std::int32_t> Expected;
};

TEST(ReadWholeNumber, ReadsDecimalHexSignsAndRejectsEverythingElse) {
  const NumberCase Cases[] = {
      {"0", 0},
      {"600", 600},
      {"-12", -12},
      {"+7", 7},
      {"   42", 42},
      {"0007", 7},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", std::nullopt},
      {"+2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"xA", 10},
      {"Xa", 10},
      {"0x10", 16},
      {"0X1f", 31},
      {"$7FFFFFFF", INT_MAX},
      {"$80000000", INT_MIN},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
      {"$100000000", std::nullopt},
      {"-$10", -16},
      {"-0x10", -16},
      {"-$FFFFFFFF", 1},
      {"-$80000000", INT_MIN},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"0x", std::nullopt},
      {"-0x", std::nullopt},
      {"42 ", std::nullopt},
      {"\t42", std::nullopt},
      {"4 2", std::nullopt},
      {"- 5", std::nullopt},
      {"--5", std::nullopt},
      {"$-5", std::nullopt},
      {"0x0x5", std::nullopt},
      {"00x5", std::nullopt},
      {"$G", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ReadWholeNumber(Case.Text), Case.Expected) << "text: \"" << Case.Text << "\"";
  }
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(SameText("[Default]", "[dEFAULT]"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_FALSE(SameText("a", "b"));
  // Bytes outside ASCII compare exactly: no locale folds UTF-8 letters.
  EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));
  EXPECT_TRUE(SameText("\xC3\xA9", "\xC3\xA9"));
  // "@" and "[" sit next to the letters and must not fold into them.
  EXPECT_FALSE(SameText("@", "`"));
  EXPECT_FALSE(SameText("[", "{"));

  EXPECT_EQ(UpperCaseAscii("straße Time_1 z"), "STRAßE TIME_1 Z");
  EXPECT_EQ(UpperCaseAscii(std::string("a\0b\xFF", 4)), std::string("A\0B\xFF", 4));

  EXPECT_EQ(CompareText("apple", "BANANA"), -1);
  EXPECT_EQ(CompareText("Zed", "alpha"), 1);
  EXPECT_EQ(CompareText("Work", "wORK"), 0);
  EXPECT_EQ(CompareText("work", "Work2"), -1);
  // Bytes above 127 sort after ASCII, not as negative chars.
  EXPECT_EQ(CompareText("\xE9", "z"), 1);
}

TEST(TrimText, RemovesControlsAndBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimText(" \t\r\n time \x01"), "time");
  EXPECT_EQ(TrimText(std::string("\0a b\0", 5)), "a b");
  EXPECT_EQ(TrimText(" \x1F "), "");
  EXPECT_EQ(TrimText(""), "");
  // Code 127 and bytes above it are not blanks.
  EXPECT_EQ(TrimText("\x7F x \xA0"), "\x7F x \xA0");
}

}  // namespace
