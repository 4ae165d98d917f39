#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/MyModulesWidgets.h"
#include "kit/QtWait.h"
#include "kit/TempEnv.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Moving rows

constexpr int SettingsRole = Qt::UserRole + 1;

// Settings bytes that are not text: a NUL and a byte above 127.
QByteArray SettingsOf(const QString& Name) {
  QByteArray Bytes("KEY=\0\xe9", 6);
  Bytes += Name.toLatin1();
  return Bytes;
}

struct RowsFixture : ::testing::Test {
  QTreeWidget List;
  const std::vector<QString> Names{"A", "B", "C", "D"};

  RowsFixture() {
    List.setColumnCount(2);
    List.setSelectionMode(QAbstractItemView::SingleSelection);
    Fill();
  }
  void Fill() {
    List.clear();
    for (const QString& Name : Names) {
      auto* Item = new QTreeWidgetItem(&List, QStringList{Name, Name + " description"});
      Item->setData(0, SettingsRole, SettingsOf(Name));
      Item->setCheckState(1, Qt::Checked);
    }
  }
  std::vector<QString> Order() const {
    std::vector<QString> Result;
    for (int I = 0; I < List.topLevelItemCount(); ++I)
      Result.push_back(List.topLevelItem(I)->text(0));
    return Result;
  }
  void Select(int Row) {
    List.setCurrentItem(List.topLevelItem(Row));
    List.topLevelItem(Row)->setSelected(true);
  }
};

TEST_F(RowsFixture, MovesKeepEveryRowAndFollowTheRules) {
  const struct {
    int From, To;
    std::vector<QString> Expected;
    int MovedTo;
  } Cases[] = {
      {2, 1, {"A", "C", "B", "D"}, 1},  {1, 2, {"A", "C", "B", "D"}, 2},
      {0, -1, {"A", "B", "C", "D"}, 0}, {3, 4, {"A", "B", "C", "D"}, 3},  // the ends stay
      {0, 3, {"B", "C", "D", "A"}, 3},  {3, 0, {"D", "A", "B", "C"}, 0},
      {1, 99, {"A", "C", "D", "B"}, 3}, {2, -5, {"C", "A", "B", "D"}, 0},
  };
  for (const auto& Case : Cases) {
    Fill();
    Select(Case.From);
    const QString Moved = Names[Case.From];
    ListViewMoveItem(&List, Case.From, Case.To);
    EXPECT_EQ(Order(), Case.Expected) << Case.From << " -> " << Case.To;

    QTreeWidgetItem* Item = List.topLevelItem(Case.MovedTo);
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->text(0), Moved);
    EXPECT_EQ(Item->text(1), Moved + " description");
    EXPECT_EQ(Item->data(0, SettingsRole).toByteArray(), SettingsOf(Moved));
    EXPECT_EQ(Item->checkState(1), Qt::Checked);
    EXPECT_TRUE(Item->isSelected()) << Case.From << " -> " << Case.To;
    EXPECT_EQ(List.currentItem(), Item);
    EXPECT_EQ(List.selectedItems().size(), 1);
  }
}

TEST_F(RowsFixture, AnUnselectedRowMovesAloneAndTheListIsLeftAsItWas) {
  Select(0);
  QSignalSpy Changes(&List, &QTreeWidget::currentItemChanged);
  ListViewMoveItem(&List, 2, 3);
  EXPECT_EQ(Order(), (std::vector<QString>{"A", "B", "D", "C"}));
  EXPECT_FALSE(List.topLevelItem(3)->isSelected());
  EXPECT_EQ(List.currentItem(), List.topLevelItem(0));
  EXPECT_TRUE(List.updatesEnabled());
  EXPECT_FALSE(List.signalsBlocked());
  EXPECT_EQ(Changes.count(), 0);

  for (const int From : {-1, 4, 99}) {
    ListViewMoveItem(&List, From, 0);
    EXPECT_EQ(Order(), (std::vector<QString>{"A", "B", "D", "C"})) << From;
  }
  ListViewMoveItem(nullptr, 0, 1);
}

// ---------------------------------------------------------------------------------------------
// Opening with a warning, picking a folder

TEST(ShellOpenWithWarning, WarnsInPlainTextWhenTheOpenFailsAndOnlyThen) {
  TTempDir Dir;
  TEnvScope Opener("KORVANE_OPENER", "true");
  const std::string Missing = (Dir.Path / "<b>missing</b>.txt").string();
  QString Title, Text;
  Qt::TextFormat Format = Qt::AutoText;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  OnNextModal([&](QWidget* Modal) {
    auto* Box = qobject_cast<QMessageBox*>(Modal);
    ASSERT_NE(Box, nullptr);
    Title = Box->windowTitle();
    Text = Box->text();
    Format = Box->textFormat();
    Icon = Box->icon();
    Box->button(QMessageBox::Ok)->click();
  });
  EXPECT_FALSE(ShellOpenWithWarning(Missing));
  EXPECT_EQ(Title, "Korvane");
  EXPECT_EQ(Text, QString::fromStdString("Could not open the following file:\n\n" + Missing +
                                         "\n\nError: No such file or directory (2)."));
  EXPECT_EQ(Format, Qt::PlainText);
  EXPECT_EQ(Icon, QMessageBox::Warning);

  // Success shows nothing: a box would block here.
  EXPECT_TRUE(ShellOpenWithWarning(Dir.Path.string()));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(BrowseForFolder, GivesThePickedFolderOrNothing) {
  TTempDir Dir;
  QString Title;
  OnNextModal([&](QWidget* Modal) {
    auto* Dialog = qobject_cast<QFileDialog*>(Modal);
    ASSERT_NE(Dialog, nullptr);
    Title = Dialog->windowTitle();
    Dialog->setDirectory(QString::fromStdString(Dir.Path.string()));
    Dialog->selectFile(QString::fromStdString(Dir.Path.string()));
    static_cast<QDialog*>(Dialog)->accept();
  });
  EXPECT_EQ(BrowseForFolder("Place links to actions..."), Dir.Path.string());
  EXPECT_EQ(Title, "Place links to actions...");

  OnNextModal([](QWidget* Modal) { qobject_cast<QDialog*>(Modal)->reject(); });
  EXPECT_EQ(BrowseForFolder("Place links to presets..."), "");
}

// ---------------------------------------------------------------------------------------------
// Window style and the close button

TEST(SetAppWindowStyle, EachCallOnlyAddsItsBit) {
  const struct {
    std::vector<bool> Calls;
    std::uint32_t Style;
  } Cases[] = {
      {{}, 0},
      {{true}, WS_EX_APPWINDOW},
      {{false}, WS_EX_TOOLWINDOW},
      {{false, true}, WS_EX_APPWINDOW | WS_EX_TOOLWINDOW},
      {{true, false, false}, WS_EX_APPWINDOW | WS_EX_TOOLWINDOW},
  };
  for (const auto& Case : Cases) {
    QWidget Window;
    for (const bool ShowInTaskbar : Case.Calls)
      SetAppWindowStyle(Window, ShowInTaskbar);
    EXPECT_EQ(AppWindowExStyle(Window), Case.Style) << Case.Calls.size();
  }
}

TEST(DisableCloseMenuItem, OnlyTheProgramCanCloseTheWindow) {
  QWidget Window;
  Window.setWindowFlags(Qt::Dialog);
  DisableCloseMenuItem(&Window);
  DisableCloseMenuItem(&Window);  // twice does no harm
  Window.show();
  EXPECT_FALSE(Window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(Window.windowFlags() & Qt::WindowTitleHint);
  EXPECT_EQ(Window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);

  // What the window system sends when the user closes the window.
  QCloseEvent FromUser;
  QSpontaneKeyEvent::setSpontaneous(&FromUser);
  QApplication::instance()->notify(&Window, &FromUser);
  EXPECT_FALSE(FromUser.isAccepted());
  EXPECT_TRUE(Window.isVisible());

  EXPECT_TRUE(Window.close());
  EXPECT_FALSE(Window.isVisible());

  // Applied to a window already shown, it stays shown.
  QWidget Shown;
  Shown.show();
  DisableCloseMenuItem(&Shown);
  EXPECT_TRUE(Shown.isVisible());
  DisableCloseMenuItem(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
