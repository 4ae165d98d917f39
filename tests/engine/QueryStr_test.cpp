#include "engine/MyQueryStr.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const TQueryStr& Q) {
  Pairs Result;
  for (int I = 0; I < Q.GetCount(); ++I)
    Result.emplace_back(Q.Key(I), Q.Value(I));
  return Result;
}

std::string AllBytesFrom1() {
  std::string S;
  for (int C = 1; C <= 255; ++C)
    S += static_cast<char>(C);
  return S;
}

TEST(QueryStrText, WritesPairsInInsertionOrderWithEscapes) {
  TQueryStr Q;
  EXPECT_EQ(Q.GetText(), "");
  Q.WriteString("TEXT", "a=b;c%d");
  Q.WriteString("Lines", "1\r\n2\t3");
  Q.WriteString("Keep", std::string(" \x7F\x80\xE9\xFF~\0", 7));
  Q.WriteString("k=y", "");
  EXPECT_EQ(Q.GetText(), std::string("TEXT=a%3Db%3Bc%25d;"
                                     "LINES=1%0D%0A2%093;"
                                     "KEEP= \x7F\x80\xE9\xFF~\0;"
                                     "K%3DY=;",
                                     19 + 19 + 13 + 7));
}

TEST(QueryStrText, EveryByteRoundTripsAndNoLineBreakIsWritten) {
  const std::string All = AllBytesFrom1();
  TQueryStr Out;
  Out.WriteString("ALL", All);
  // Each byte on its own too, so an escape that swallows its neighbour cannot hide.
  for (int C = 1; C <= 255; ++C) {
    Out.WriteString("B" + std::to_string(C), std::string(1, static_cast<char>(C)));
  }
  // NUL is never escaped yet must survive the trip.
  Out.WriteString("NUL", std::string("a\0b", 3));
  const std::string Text = Out.GetText();
  EXPECT_EQ(Text.find('\r'), std::string::npos);
  EXPECT_EQ(Text.find('\n'), std::string::npos);

  TQueryStr In;
  In.SetText(Text);
  EXPECT_EQ(PairsOf(In), PairsOf(Out));
  EXPECT_EQ(In.ReadString("ALL"), All);
  EXPECT_EQ(In.GetText(), Text);
}

TEST(QueryStrText, RandomPairsRoundTrip) {
  std::mt19937 Random(20240611);
  std::uniform_int_distribution<int> Byte(0, 255);
  std::uniform_int_distribution<int> Length(0, 12);
  for (int Round = 0; Round < 200; ++Round) {
    TQueryStr Out;
    const int Count = Length(Random);
    for (int I = 0; I < Count; ++I) {
      std::string Key = "K" + std::to_string(I);
      std::string Value;
      for (int L = Length(Random); L > 0; --L)
        Value += static_cast<char>(Byte(Random));
      // Bytes in the key too; it keeps a letter at both ends so trimming does not touch it.
      for (int L = Length(Random); L > 0; --L)
        Key.insert(1, 1, static_cast<char>(Byte(Random)));
      Out.WriteString(Key + "Z", Value);
    }
    TQueryStr In;
    In.SetText(Out.GetText());
    ASSERT_EQ(PairsOf(In), PairsOf(Out)) << Out.GetText();
  }
}

struct ParseCase {
  std::string Text;
  Pairs Expected;
};

TEST(QueryStrText, ParsesByTheFormatRules) {
  const ParseCase Cases[] = {
      {"", {}},
      {"TIME=0:10:00;", {{"TIME", "0:10:00"}}},
      {"A=1;a=2;", {{"A", "2"}}},
      {"A;B=1;", {{"A;B", "1"}}},
      {"A=1=2;", {{"A", "1=2"}}},
      {"A=1", {{"A", "1"}}},
      {"A=", {{"A", ""}}},
      {"=", {}},
      {"X", {}},
      {"A=1;junk", {{"A", "1"}}},
      {"A=1;B", {{"A", "1"}}},
      {"A=1;B=", {{"A", "1"}, {"B", ""}}},
      {"A=1;=", {{"A", "1"}}},
      {"a=1;;b=2;", {{"A", "1"}, {";B", "2"}}},
      {"K=%41;", {{"K", "A"}}},
      {"K=%20;", {{"K", " "}}},
      {"%3D=%3B;", {{"=", ";"}}},
      {" k = v ;", {{"K", " v "}}},
      {"%09k%20=v;", {{"K", "v"}}},
      {"\xE9x=\xFF;", {{"\xE9X", "\xFF"}}},
  };
  for (const auto& Case : Cases) {
    TQueryStr Q;
    Q.SetText(Case.Text);
    EXPECT_EQ(PairsOf(Q), Case.Expected) << "text: \"" << Case.Text << "\"";
  }
}

TEST(QueryStrText, SetTextAddsToPairsAlreadyHeld) {
  TQueryStr Q;
  Q.WriteString("A", "1");
  Q.WriteString("B", "2");
  Q.SetText("C=5;b=7;");
  EXPECT_EQ(PairsOf(Q), (Pairs{{"A", "1"}, {"B", "7"}, {"C", "5"}}));
}

struct ErrorCase {
  std::string Text;
  std::string Message;
  bool IsQueryStrError;
};

TEST(QueryStrText, MalformedTextRaisesTheExactErrors) {
  const ErrorCase Cases[] = {
      {"=1;", "Trying to set an empty key", true},
      {" =1;", "Trying to set an empty key", true},
      {"%20%09=1;", "Trying to set an empty key", true},
      {"K=x%4", "Incorrectly escaped string: x%4", true},
      {"K=%", "Incorrectly escaped string: %", true},
      {"%4=1;", "Incorrectly escaped string: %4", true},
      {"K=%3d;", "Invalid Hex: 3d", false},
      {"K=%G0;", "Invalid Hex: G0", false},
      // The value is read before the key, so its error is the one raised.
      {"%4=%zz;", "Invalid Hex: zz", false},
      {"%zz=%4", "Incorrectly escaped string: %4", true},
  };
  for (const auto& Case : Cases) {
    TQueryStr Q;
    try {
      Q.SetText(Case.Text);
      ADD_FAILURE() << "no error for \"" << Case.Text << "\"";
    } catch (const EQueryStr& E) {
      EXPECT_TRUE(Case.IsQueryStrError) << Case.Text;
      EXPECT_EQ(E.Message(), Case.Message) << Case.Text;
    } catch (const Exception& E) {
      EXPECT_FALSE(Case.IsQueryStrError) << Case.Text;
      EXPECT_EQ(E.Message(), Case.Message) << Case.Text;
    }
  }
}

TEST(QueryStrText, AnErrorLeavesHeldPairsAndStoresNothingOfTheBadPair) {
  TQueryStr Q;
  Q.WriteString("Z", "0");
  Q.WriteString("B", "old");
  EXPECT_THROW(Q.SetText("B=%zz;"), Exception);
  EXPECT_EQ(PairsOf(Q), (Pairs{{"Z", "0"}, {"B", "old"}}));
  EXPECT_THROW(Q.SetText("=new;"), EQueryStr);
  EXPECT_EQ(PairsOf(Q), (Pairs{{"Z", "0"}, {"B", "old"}}));

  // Pairs read before the error stay; nothing after it is read.
  EXPECT_THROW(Q.SetText("A=1;B=x%4;C=3;"), EQueryStr);
  EXPECT_EQ(PairsOf(Q), (Pairs{{"Z", "0"}, {"B", "old"}, {"A", "1"}}));
}

TEST(QueryStrPairs, KeysAreTrimmedUpperCasedAndReplacedInPlace) {
  TQueryStr Q;
  Q.WriteString(" time ", "x");
  EXPECT_EQ(Q.Key(0), "TIME");
  EXPECT_EQ(Q.ReadString("Time"), "x");
  EXPECT_EQ(Q.ReadString("\ttime\r\n"), "x");
  EXPECT_EQ(Q.ReadString("TIMER"), "");

  TQueryStr R;
  R.WriteString("A", "1");
  R.WriteString("B", "2");
  R.WriteString("a", "3");
  EXPECT_EQ(R.GetText(), "A=3;B=2;");

  // Values are kept as given, blanks included.
  R.WriteString("B", "  2 ");
  EXPECT_EQ(R.ReadString("b"), "  2 ");

  for (const char* Blank : {"", " ", "\t\x01\x1F "}) {
    try {
      R.WriteString(Blank, "v");
      ADD_FAILURE() << "empty key accepted";
    } catch (const EQueryStr& E) {
      EXPECT_EQ(E.Message(), "Trying to set an empty key");
    }
  }
  EXPECT_EQ(R.GetCount(), 2);
}

TEST(QueryStrPairs, IntegerReadsFallBackToZero) {
  const std::pair<const char*, std::int32_t> Cases[] = {
      {"-12", -12}, {"600", 600},      {" 5", 5},  {"$FF", 255},
      {"0x10", 16}, {"$FFFFFFFF", -1}, {"", 0},    {"abc", 0},
      {"5 ", 0},    {"2147483648", 0}, {"1.5", 0}, {"-2147483648", INT_MIN},
  };
  for (const auto& [Text, Expected] : Cases) {
    TQueryStr Q;
    Q.WriteString("N", Text);
    EXPECT_EQ(Q.ReadInteger("N"), Expected) << "\"" << Text << "\"";
  }
  TQueryStr Empty;
  EXPECT_EQ(Empty.ReadInteger("MISSING"), 0);

  TQueryStr W;
  W.WriteInteger("a", -5);
  W.WriteInteger("b", 0);
  W.WriteInteger("c", 600);
  W.WriteInteger("d", INT_MIN);
  EXPECT_EQ(W.GetText(), "A=-5;B=0;C=600;D=-2147483648;");
}

TEST(QueryStrPairs, BooleansAreWrittenAsWordsAndReadLeniently) {
  const std::pair<const char*, bool> Stored[] = {
      {"1", true},  {"true", true},   {"TRUE", true}, {"True", true}, {"tRuE", true},
      {"0", false}, {"false", false}, {"yes", false}, {" 1", false},  {"", false},
  };
  for (const auto& [Text, Expected] : Stored) {
    TQueryStr Q;
    Q.WriteString("B", Text);
    EXPECT_EQ(Q.ReadBool("B"), Expected) << "\"" << Text << "\"";
  }
  TQueryStr Q;
  EXPECT_FALSE(Q.ReadBool("MISSING"));
  Q.WriteBool("on", true);
  Q.WriteBool("off", false);
  EXPECT_EQ(Q.GetText(), "ON=True;OFF=False;");
}

TEST(QueryStrFunctions, TextToBoolFallsBackToDefault) {
  const char* Unknown[] = {"yes", " 1", "1 ", "01", "", "T", "truee", "-1"};
  for (const char* Text : Unknown) {
    EXPECT_TRUE(TextToBool(Text, true)) << "\"" << Text << "\"";
    EXPECT_FALSE(TextToBool(Text, false)) << "\"" << Text << "\"";
  }
  EXPECT_TRUE(TextToBool("TrUe", false));
  EXPECT_FALSE(TextToBool("False", true));
  EXPECT_FALSE(TextToBool("0", true));

  EXPECT_EQ(BoolToText(true, true), "True");
  EXPECT_EQ(BoolToText(false, true), "False");
  EXPECT_EQ(BoolToText(true, false), "1");
  EXPECT_EQ(BoolToText(false, false), "0");
}

TEST(QueryStrFunctions, HexToIntTakesUpperCaseDigitsOnly) {
  EXPECT_EQ(HexToInt("FF"), 255);
  EXPECT_EQ(HexToInt("0A"), 10);
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_EQ(HexToInt("7FFFFFFF"), INT_MAX);
  EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
  // Longer texts wrap rather than overflow.
  EXPECT_EQ(HexToInt("100000001"), 1);

  for (const char* Bad : {"fF", "G", "1 ", "-1", "$1"}) {
    try {
      HexToInt(Bad);
      ADD_FAILURE() << "accepted \"" << Bad << "\"";
    } catch (const EQueryStr&) {
      ADD_FAILURE() << "the codec's own error class for \"" << Bad << "\"";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), std::string("Invalid Hex: ") + Bad);
    }
  }
}

TEST(QueryStrFunctions, EscapeCoversExactlyControlsAndTheThreeMarks) {
  for (int C = 0; C <= 255; ++C) {
    const char Ch = static_cast<char>(C);
    const bool Expected = (C >= 1 && C <= 31) || Ch == '%' || Ch == ';' || Ch == '=';
    EXPECT_EQ(TQueryStr::NeedsEscape(Ch), Expected) << C;
  }
  EXPECT_EQ(TQueryStr::Escape("%;=\x1F\x01"), "%25%3B%3D%1F%01");
  EXPECT_EQ(TQueryStr::Unescape("%41%20b%E9"), "A b\xE9");
}

}  // namespace
