// The field tables that drive the settings mappings of the item types: the rules every kind of
// field keeps, checked on one item that has a field of each kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"
#include "engine/MyKvFields.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"

namespace {

class TAllKinds : public TKvActionObject {
 public:
  explicit TAllKinds(const TKvContext& Context)
      : TKvActionObject(Context, "AllKinds", "All Kinds", false) {}

  std::string Name = "default";
  bool Flag = true;
  bool Side = true;
  std::int32_t Count = 7;
  std::int64_t Big = 9;
  std::int32_t Step = 3;
  std::int32_t Span = 61;
  std::uint8_t Pick = 2;

  std::vector<TKvField> Fields() override {
    return {TKvField::Text("Name", Name, "Edit_Name"),
            TKvField::Check("Flag", Flag, "CB_Flag"),
            TKvField::Radio("Side", Side, "RB_Left", "RB_Right"),
            TKvField::Number("Count", Count, "Edit_Count", "UD_Count"),
            TKvField::Number("Big", Big, "Edit_Big").Limits(0, 100),
            TKvField::UpDown("Step", Step, "UD_Step", "Edit_Step").Limits(1, 9),
            TKvField::Duration("Span", Span, "UD_H", "UD_M", "UD_S").Limits(0, 99),
            TKvField::Choice("Pick", Pick, {{1, "RB_One"}, {2, "RB_Two"}}, std::uint8_t{1})};
  }
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TAllKinds>(Context);
  }
  void Execute(TKvActionResult&) override {}
};

struct FieldsTest : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  TAllKinds Item{Ctx};

  FieldsTest() { Editors.Add("AllKinds"); }
  TFakeEditor& Ed() { return *Editors.Created.at(0); }
};

TEST_F(FieldsTest, TheTextFollowsTheListAndMissingKeysReadAsEmpty) {
  EXPECT_EQ(Item.GetConfigString(),
            "NAME=default;FLAG=True;SIDE=True;COUNT=7;BIG=9;STEP=3;SPAN=0:01:01;PICK=2;");
  // Only the low 32 bits of a wide number travel; the byte of a choice reads back whole.
  Item.Big = 0x100000005;
  Item.SetConfigString(Item.GetConfigString());
  EXPECT_EQ(Item.Big, 5);
  Item.SetConfigString("PICK=258;SPAN=1:00:00;");
  EXPECT_EQ(Item.Pick, 2);
  EXPECT_EQ(Item.Span, 3600);
  // Not the constructor's values: the codec's empty ones.
  Item.SetConfigString("");
  EXPECT_EQ(Item.GetConfigString(),
            "NAME=;FLAG=False;SIDE=False;COUNT=0;BIG=0;STEP=0;SPAN=0:00:00;PICK=0;");
}

TEST_F(FieldsTest, EachKindShowsAndReadsItsControls) {
  Item.Step = 50;
  Item.Span = 100 * 3600 + 2 * 60 + 3;
  Item.Pick = 9;
  Item.ConfigToEditor();
  TFakeEditor& E = Ed();
  EXPECT_EQ(E.Texts["Edit_Name"], "default");
  EXPECT_TRUE(E.Checks["CB_Flag"]);
  EXPECT_TRUE(E.Checks["RB_Left"]);
  EXPECT_FALSE(E.Checks["RB_Right"]);
  EXPECT_EQ(E.Texts["Edit_Count"], "7");
  EXPECT_EQ(E.Ints["UD_Count"], 7);
  EXPECT_EQ(E.Texts["Edit_Big"], "9");
  // Shown within the up-down's range; the item keeps its own value.
  EXPECT_EQ(E.Ints["UD_Step"], 9);
  EXPECT_EQ(E.Texts["Edit_Step"], "9");
  EXPECT_EQ(Item.Step, 50);
  EXPECT_EQ(E.Ints["UD_H"], 99);
  EXPECT_EQ(E.Ints["UD_M"], 2);
  EXPECT_EQ(E.Ints["UD_S"], 3);
  // A value without a button shows the default's button.
  EXPECT_TRUE(E.Checks["RB_One"]);
  EXPECT_FALSE(E.Checks["RB_Two"]);

  E.Texts["Edit_Name"] = " typed ";
  E.Checks["CB_Flag"] = false;
  E.Checks["RB_Left"] = false;
  E.Texts["Edit_Count"] = "abc";
  E.Texts["Edit_Big"] = "99999999999";
  E.Ints["UD_Step"] = 4;
  E.Ints["UD_H"] = 1;
  E.Ints["UD_M"] = 0;
  E.Ints["UD_S"] = 5;
  E.Checks["RB_One"] = false;
  Item.EditorToConfig();
  // No number in the edit reads 1; a wide one is read whole before the limits.
  EXPECT_EQ(Item.GetConfigString(),
            "NAME= typed ;FLAG=False;SIDE=False;COUNT=1;BIG=100;STEP=4;SPAN=1:00:05;PICK=1;");
  E.Checks["RB_Two"] = true;
  Item.EditorToConfig();
  EXPECT_EQ(Item.Pick, 2);
}

}  // namespace
