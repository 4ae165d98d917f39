/*
 * Checks the text routines, mostly by looping over tables of input and expected result and
 * printing the input that fails, so a new rule is usually one more row. Some rules run through
 * several tables: the number reader's treatment of blanks, signs and hex marks returns in the
 * parts of a time and in integer lists, and bytes outside ASCII are neither folded nor split. The
 * tests share no state.
 */
#include "system/MyModulesText.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct NumberCase {
  std::string Text;
  std::optional<std::int32_t> Expected;
};

TEST(ReadWholeNumber, ReadsDecimalHexSignsAndRejectsEverythingElse) {
  // The rule behind the rows: blanks (no tabs) may lead, then at most one sign, then decimal
  // digits or hex after "$", "x" or "0x", and nothing may follow. Decimal must fit 32 bits, but
  // hex fills the bit pattern: "$80000000" is INT_MIN while "2147483648" is refused, and
  // "-$FFFFFFFF" is minus -1, so 1.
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

TEST(ReadWholeNumber64, SameRuleHeldAtTheEndsOfTheRange) {
  struct TCase {
    std::string Text;
    std::optional<std::int64_t> Expected;
  };
  // Here a number out of range is held at the nearest end instead of refused, and "$FFFFFFFF" fits
  // as 4294967295 rather than -1. The decimal row just past 2^64 is 2^64 + 4: wrapped to 64 bits
  // it would come out as 4.
  const TCase Cases[] = {
      {"3000000000", 3000000000},
      {"-3000000000", -3000000000},
      {"$FFFFFFFF", 0xFFFFFFFF},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      // One step past 2^64 must not wrap to a small value.
      {"18446744073709551620", INT64_MAX},
      {"$1000000000000000F", INT64_MAX},
      {"-$1000000000000000F", INT64_MIN},
      {"   12", 12},
      {"", std::nullopt},
      {"12 ", std::nullopt},
      {"$", std::nullopt},
      {"1A", std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ReadWholeNumber64(Case.Text), Case.Expected) << "text: \"" << Case.Text << "\"";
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
  // "[" and "{" differ by 0x20 just as "A" and "a" do, so a fold that only flips that bit would
  // make them equal.
  EXPECT_FALSE(SameText("[", "{"));

  EXPECT_EQ(UpperCaseAscii("straße Time_1 z"), "STRAßE TIME_1 Z");
  EXPECT_EQ(UpperCaseAscii(std::string("a\0b\xFF", 4)), std::string("A\0B\xFF", 4));

  // The order comes from folded letters: by raw bytes "B" (66) would come before "a" (97) and the
  // first two results would swap.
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

TEST(TimeText, SecondsToTimeText) {
  // Hours are neither padded nor wrapped at a day: 90061 is 25 * 3600 + 61, so "25:01:01".
  const std::pair<std::int64_t, const char*> Cases[] = {
      {0, "0:00:00"},
      {59, "0:00:59"},
      {61, "0:01:01"},
      {600, "0:10:00"},
      {3600, "1:00:00"},
      {86399, "23:59:59"},
      {86400, "24:00:00"},
      {90061, "25:01:01"},
      {360000, "100:00:00"},
      {35999999, "9999:59:59"},
      // Hours beyond 32 bits: up times and hand-edited settings must not wrap.
      {9000000000000, "2500000000:00:00"},
  };
  for (const auto& [Secs, Expected] : Cases)
    EXPECT_EQ(SecondsToTimeText(Secs), Expected) << Secs;
}

TEST(TimeText, DateTimeToTimeTextCountsWholeDaysAsHours) {
  // The value counts days, so 45000.5 is 45000.5 * 24 = 1080012 hours. Parts of a second are cut,
  // not rounded: 1 ms short of midnight stays 23:59:59. The row at 0.99999999999 is under a
  // microsecond short, which counts as a rounding error and gives the full day.
  const std::pair<TDateTime, const char*> Cases[] = {
      {0.0, "0:00:00"},
      {(21 * 3600 + 5 * 60) / 86400.0, "21:05:00"},
      {(7 * 3600 + 30 * 60 + 9) / 86400.0, "7:30:09"},
      {1 + 2 / 24.0, "26:00:00"},
      {86399.999 / 86400.0, "23:59:59"},
      // Just short of a whole day in floating point is the day itself, not 23:59:59.
      {0.99999999999, "24:00:00"},
      {45000.5, "1080012:00:00"},
  };
  for (const auto& [Value, Expected] : Cases) {
    EXPECT_EQ(DateTimeToTimeText(Value), Expected) << Value;
  }
}

TEST(TimeText, TimeTextToSecondsReadsThreeUnboundedParts) {
  constexpr std::int64_t Default = -7;
  // Minutes and seconds may pass 59: "1:75:90" is 3600 + 4500 + 90 = 8190. A part that does not
  // read as a number counts as 0, so the blank after "1:00:05 " costs the 5 seconds. Only a wrong
  // number of parts gives the default.
  const std::pair<const char*, std::int64_t> Cases[] = {
      {"0:10:00", 600},
      {"2:3:4", 7384},
      {"1:75:90", 8190},
      {"a:b:c", 0},
      {"::", 0},
      {"-1:00:00", -3600},
      {" 1:00:05", 3605},
      {"1:00:05 ", 3600},
      {"$10:0:0", 57600},
      // Products in 64 bits: these wrapped negative in 32.
      {"600000:00:00", 2160000000},
      {"2147483647:0:0", 7730941129200},
      {"1:2", Default},
      {"1:2:3:4", Default},
      {"", Default},
      {"10", Default},
  };
  for (const auto& [Text, Expected] : Cases) {
    EXPECT_EQ(TimeTextToSeconds(Text, Default), Expected) << "\"" << Text << "\"";
  }
}

TEST(TimeText, TimeTextToDateTimeGivesATimeOfDayOrDefault) {
  constexpr TDateTime Default = -1.5;
  const std::pair<const char*, std::int32_t> Valid[] = {
      {"23:59:59", 86399}, {"7:5:0", 7 * 3600 + 5 * 60}, {"0:0:0", 0},
      {"a:b:c", 0},        {"12:00:00", 43200},
  };
  for (const auto& [Text, Secs] : Valid) {
    const TDateTime Value = TimeTextToDateTime(Text, Default);
    EXPECT_DOUBLE_EQ(Value * 86400.0, Secs) << Text;
    EXPECT_LT(Value, 1.0) << Text;
  }
  // 25500 / 86400 has no exact binary form, so this also shows that the way back does not lose a
  // second to rounding.
  EXPECT_EQ(DateTimeToTimeText(TimeTextToDateTime("7:5:0", Default)), "7:05:00");

  // Stricter than TimeTextToSeconds: each part must lie in its range, so "12:60:00" and "-1:00:00"
  // give the default here though both add up to seconds there.
  for (const char* Text :
       {"24:00:00", "12:60:00", "12:00:60", "-1:00:00", "0:-1:0", "1:2", "1:2:3:4", ""}) {
    EXPECT_EQ(TimeTextToDateTime(Text, Default), Default) << "\"" << Text << "\"";
  }
}

TEST(TimeText, HoursMinutesSeconds) {
  EXPECT_EQ(HMSToSeconds(1, 2, 3), 3723);
  EXPECT_EQ(HMSToSeconds(0, 0, -5), -5);
  // The last whole hour that fits: one more is 2147486400, and minus 2^32 that is the -2147480896
  // below.
  EXPECT_EQ(HMSToSeconds(596523, 0, 0), 2147482800);
  // Past 32 bits the result wraps, without signed overflow on the way.
  EXPECT_EQ(HMSToSeconds(596524, 0, 0), -2147480896);

  const std::pair<std::int32_t, std::vector<std::int32_t>> Cases[] = {
      {0, {0, 0, 0}},
      {3723, {1, 2, 3}},
      {90061, {25, 1, 1}},
      {INT_MAX, {596523, 14, 7}},
      // A negative count leaves the outputs as they were.
      {-1, {7, 8, 9}},
  };
  for (const auto& [Secs, Expected] : Cases) {
    std::int32_t H = 7, M = 8, S = 9;
    SecondsToHMS(Secs, H, M, S);
    EXPECT_EQ((std::vector<std::int32_t>{H, M, S}), Expected) << Secs;
  }
}

TEST(TextRoutines, ShortenTextCountsCharactersNotBytes) {
  struct Case {
    std::string Text;
    std::int32_t MaxLen;
    std::string Expected;
  };
  // MaxLen includes the three dots: "abcdefg" at 6 keeps three letters. Below 3 the dots still
  // come whole, so the result can be longer than MaxLen. The last literal is split in two because
  // "b" would otherwise be read as part of the hex escape.
  const Case Cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc..."},
      {"abcdefg", 3, "..."},
      {"abcdefg", 2, "..."},
      {"abcdefg", -1, "..."},
      {"", 0, ""},
      {"abc", 20, "abc"},
      // Two-byte characters: six of them fit in six, and a cut never splits one.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 6,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 6,
       "\xC3\xA9\xC3\xA9\xC3\xA9..."},
      {"a\xE2\x82\xAC"
       "bcdef",
       5, "a\xE2\x82\xAC..."},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ShortenText(C.Text, C.MaxLen), C.Expected) << C.Text << " / " << C.MaxLen;
  }
}

TEST(TextRoutines, SplitTextKeepsEveryPiece) {
  struct Case {
    std::string Text, Separator;
    TStringsArray Expected;
  };
  // A text with N separators gives N + 1 pieces, empty ones included. The search runs from the
  // left and goes on behind each match, so "x---y" splits at the first two dashes and "aaa" at its
  // first two letters. An empty separator splits nothing.
  const Case Cases[] = {
      {"", ":", {""}},
      {"a:b:c", ":", {"a", "b", "c"}},
      {"a::b", ":", {"a", "", "b"}},
      {"a:", ":", {"a", ""}},
      {":::", ":", {"", "", "", ""}},
      {"x--y", "--", {"x", "y"}},
      {"x---y", "--", {"x", "-y"}},
      {"aaa", "aa", {"", "a"}},
      {"abc", "", {"abc"}},
      {"abc", "abcd", {"abc"}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(SplitText(C.Text, C.Separator), C.Expected) << C.Text << " / " << C.Separator;
  }
}

TEST(TextRoutines, NamesFromMenuCaptionsAndFiles) {
  EXPECT_EQ(StripAccelChars("  &Shut&down "), "Shutdown");
  EXPECT_EQ(StripAccelChars("Save && Exit"), "Save  Exit");
  // Trimmed before the ampersands go, so a blank behind one stays.
  EXPECT_EQ(StripAccelChars(" & x "), " x");

  // The cut is at the last dot of the last part only, so the dot in "dir.d/name" stays out of it.
  // Both slashes end a folder; a colon does not.
  const std::pair<const char*, const char*> Files[] = {
      {"/home/u/Presets/work.kvp", "work"},
      {"a.b.c", "a.b"},
      {"name", "name"},
      {"C:\\Presets\\y.kvp", "y"},
      {"dir.d/name", "name"},
      {"/a/b/", ""},
      {".kvp", ""},
      {"a:b.kvp", "a:b"},
      {"[default].kvp", "[default]"},
  };
  for (const auto& [Path, Name] : Files)
    EXPECT_EQ(ExtractFileNameNoExt(Path), Name) << Path;
}

TEST(TextRoutines, IntegerArraysAsBarText) {
  EXPECT_EQ(IntArrayToText({}), "");
  EXPECT_EQ(IntArrayToText({100, 150, 100}), "100|150|100|");
  EXPECT_EQ(IntArrayToText({-5, 0, INT_MAX}), "-5|0|2147483647|");

  // Pieces that do not read as numbers are skipped, not turned into 0; "5 " fails for its blank at
  // the end. INT_MIN is skipped as well, although it fits 32 bits.
  const std::pair<const char*, TIntegerArray> Cases[] = {
      {"100|150|100|", {100, 150, 100}},
      {"100||x|7", {100, 7}},
      {"-2147483648", {}},
      {"-2147483648|3", {3}},
      {"", {}},
      {"|||", {}},
      {"$10| 5|5 |-0", {16, 5, 0}},
      {"2147483648|1", {1}},
  };
  for (const auto& [Text, Expected] : Cases)
    EXPECT_EQ(TextToIntArray(Text), Expected) << Text;

  const TIntegerArray Widths = {120, -1, 0, INT_MAX};
  EXPECT_EQ(TextToIntArray(IntArrayToText(Widths)), Widths);
}

TEST(TextRoutines, TextStartsWithIgnoresAsciiCase) {
  EXPECT_TRUE(TextStartsWith("[Default] project", "[default]"));
  EXPECT_TRUE(TextStartsWith("Event1", "EVENT"));
  EXPECT_TRUE(TextStartsWith("abc", ""));
  EXPECT_TRUE(TextStartsWith("", ""));
  EXPECT_FALSE(TextStartsWith("ab", "abc"));
  EXPECT_FALSE(TextStartsWith("Evxnt1", "Event"));
  EXPECT_FALSE(TextStartsWith("\xC3\xA9", "\xC3\x89"));
}

TEST(TextRoutines, HTMLEncode) {
  // A "\r" becomes one break and takes a "\n" right behind it along: "\r\r\n" is a lone "\r" and
  // then a pair, so two breaks. A "\n" without it stays as it is.
  const std::pair<std::string, std::string> Cases[] = {
      {" & ", "&nbsp;&amp;&nbsp;"},
      {"<br>", "&lt;br&gt;"},
      {"\"'", "&quot;&apos;"},
      {"&amp;", "&amp;amp;"},
      {"a\r\nb", "a<br>b"},
      {"a\rb", "a<br>b"},
      {"a\nb", "a\nb"},
      {"\r\r\n", "<br><br>"},
      {"\n\r", "\n<br>"},
      {"\xC3\xA9\t", "\xC3\xA9\t"},
      {"", ""},
  };
  for (const auto& [Text, Expected] : Cases)
    EXPECT_EQ(HTMLEncode(Text), Expected) << Text;
}

}  // namespace
