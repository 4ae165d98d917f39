// The editor windows of the Window, Process, Ping Stops, File Size Limit, Network Usage and Lid
// events, and the events' settings through them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cstring>
#include <functional>
#include <optional>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/EditorRegistry.h"
#include "desktop/editors/EventFileSizeLimitForm.h"
#include "desktop/editors/EventNetworkUsageForm.h"
#include "desktop/editors/EventProcessForm.h"
#include "desktop/editors/EventWindowForm.h"
#include "desktop/editors/KvEditorWidget.h"
#include "desktop/editors/UpDown.h"
#include "engine/MyKvEventsDesktop.h"
#include "engine/MyKvEventsFile.h"
#include "kit/FakeContext.h"

namespace {

// The names are the keys that Factory.Create takes. EveryWindowDocksAndUndocks loops over this
// list; the tables in the other tests name their types on their own, so a new window has to be
// added there as well.
const char* const AllTypes[] = {"Window",        "Process",      "PingStops",
                                "FileSizeLimit", "NetworkUsage", "Lid"};

// GoogleTest builds a new fixture object for each test, so every test registers the editors in a
// factory of its own and no state carries over from one test to the next.
struct TEditors : ::testing::Test {
  TKvEditorFactory Factory;
  TEditors() { RegisterEditors(Factory); }

  // The factory hands out the interface, but the tests also need the widget side, so the object is
  // cast to KvEditorWidget. A null editor and one of another class both end in the failure branch,
  // with the type in the message.
  std::unique_ptr<KvEditorWidget> Make(const std::string& Type) {
    std::unique_ptr<IKvEditor> E = Factory.Create(Type);
    auto* W = dynamic_cast<KvEditorWidget*>(E.get());
    if (!W) {
      ADD_FAILURE() << "no editor for " << Type;
      // E has not released the object here, so an editor of the wrong class is destroyed on
      // return.
      return nullptr;
    }
    (void)E.release();
    // E let go of the object just before, which leaves this pointer as the single owner.
    return std::unique_ptr<KvEditorWidget>(W);
  }
  // Looks up a control by its object name at any depth below the form. GoogleTest's ASSERT macros
  // need a void function, so a miss is recorded with EXPECT and the null pointer goes back to the
  // caller.
  template <class T>
  static T* Find(KvEditorWidget& E, const char* Name) {
    T* W = E.widget()->findChild<T*>(Name);
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }
  // Gives the form itself with its own class, through which tests reach public members such as
  // ListWindows, PickFile or Warn. The editor still owns it.
  template <class TForm>
  static TForm* FormOf(KvEditorWidget& E) {
    auto* F = qobject_cast<TForm*>(E.widget());
    EXPECT_NE(F, nullptr);
    return F;
  }
};

// The values a window has right after it is built. Each row makes its own editor, so no earlier
// check can have changed what is read.
TEST_F(TEditors, DesignValues) {
  struct TRow {
    const char* Type;
    const char* Control;
    // The pointer picks the check: nullptr means an up-down, judged by Position, Min and Max,
    // while "" is a real expectation that the field is empty. For text rows the three numbers are
    // ignored.
    const char* Text;  // edit or label text, or nullptr
    int Position;      // up-down position, or -1
    int Min, Max;
  };
  const TRow Rows[] = {
      {"Window", "Label1", "Title of the window:", -1, 0, 0},
      {"Window", "Label2", "Hint: you may use wildcards: *, ?, []", -1, 0, 0},
      {"Window", "ComboBox_Titles", "", -1, 0, 0},
      {"Window", "SecondsEditor", "5", -1, 0, 0},
      {"Window", "SecondsUpDown", nullptr, 5, 1, 999},
      {"Process", "Label1", "Process name:", -1, 0, 0},
      {"Process", "ProcessesList", "", -1, 0, 0},
      {"Process", "SecondsEditor", "5", -1, 0, 0},
      {"Process", "SecondsUpDown", nullptr, 5, 1, 999},
      {"PingStops", "Label3", "Host name or IP address of the server:", -1, 0, 0},
      {"PingStops", "HostEditor", "", -1, 0, 0},
      {"PingStops", "SecondsEditor", "10", -1, 0, 0},
      {"PingStops", "SecondsUpDown", nullptr, 10, 1, 9999},
      {"FileSizeLimit", "Edit_File", "", -1, 0, 0},
      {"FileSizeLimit", "Edit_Size", "0", -1, 0, 0},
      {"FileSizeLimit", "Label4", "Note: use \"0\" if want to trigger when file is created.", -1, 0,
       0},
      {"NetworkUsage", "Edit_Usage", "5", -1, 0, 0},
      {"NetworkUsage", "UpDown_Usage", nullptr, 5, 1, 9999},
      {"NetworkUsage", "Edit_Seconds", "10", -1, 0, 0},
      {"NetworkUsage", "UpDown_Seconds", nullptr, 10, 1, 9999},
      {"NetworkUsage", "Label3", "(KB/s)", -1, 0, 0},
      {"Lid", "Label1", "Trigger when lid:", -1, 0, 0},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.Control);
    auto E = Make(Row.Type);
    if (Row.Text) {
      EXPECT_EQ(E->GetText(Row.Control), Row.Text);
    } else {
      auto* U = Find<UpDown>(*E, Row.Control);
      EXPECT_EQ(U->position(), Row.Position);
      EXPECT_EQ(U->minimum(), Row.Min);
      EXPECT_EQ(U->maximum(), Row.Max);
    }
  }
  // Selected has to be checked and all of Others unchecked, so together they pin down one default
  // choice per window.
  struct TChoice {
    const char* Type;
    const char* Selected;
    std::vector<const char*> Others;
  };
  const TChoice Choices[] = {
      {"Window", "RB_Opens", {"RB_Closes"}},
      {"Process", "RB_Starts", {"RB_Stops"}},
      {"FileSizeLimit", "RB_SizeBytes", {"RB_SizeKB", "RB_SizeMB", "RB_SizeGB"}},
      {"NetworkUsage", "RB_Total", {"RB_Download", "RB_Upload"}},
      {"Lid", "RB_LidCloses", {"RB_LidOpens"}},
  };
  for (const TChoice& C : Choices) {
    SCOPED_TRACE(C.Type);
    auto E = Make(C.Type);
    EXPECT_TRUE(E->GetChecked(C.Selected));
    for (const char* Other : C.Others) {
      EXPECT_FALSE(E->GetChecked(Other)) << Other;
    }
  }
  auto Network = Make("NetworkUsage");
  // Building the editor alone leaves the list empty. It is filled when a MAC text is set or the
  // window is shown, as the interface list tests further down check.
  auto* Interfaces = Find<QComboBox>(*Network, "CB_Interface");
  EXPECT_FALSE(Interfaces->isEditable());
  EXPECT_EQ(Interfaces->count(), 0);
  EXPECT_EQ(Network->GetText("InterfaceMAC"), "");
  // The note about which Windows versions know the lid has no place here.
  auto Lid = Make("Lid");
  // Uses findChild directly because the label is expected to be absent, and Find would report the
  // null pointer as a failure.
  EXPECT_EQ(Lid->widget()->findChild<QLabel*>("Label2"), nullptr);
}

// keyClicks sends one key at a time, so a refused character is dropped and the ones after it still
// count. "1a2-3 .45" in the Ping Stops field leaves 1, 2, 3, 4 and then stops at the
// four-character limit: "1234".
TEST_F(TEditors, FieldsFilterWhatIsTyped) {
  struct TRow {
    const char* Type;
    const char* Edit;
    const char* Typed;
    const char* Expected;
  };
  // Rows keeps bare pointers from c_str(), so this string and LongSize must be declared before it
  // and live through the loop. The host name comes to 308 characters, and the 30 digits of
  // LongSize fit no 64-bit number, so the field has to hold them as text.
  const std::string LongHost = std::string(300, 'h') + ".example";
  const std::string LongSize = "123456789012345678901234567890";
  const TRow Rows[] = {
      // No filter, three characters.
      {"Window", "SecondsEditor", "a-1 2", "a-1"},
      {"Process", "SecondsEditor", "12345", "123"},
      // Digits only, four.
      {"PingStops", "SecondsEditor", "1a2-3 .45", "1234"},
      {"NetworkUsage", "Edit_Usage", "9x8+7=65", "9876"},
      {"NetworkUsage", "Edit_Seconds", " 1-0 ", "10"},
      // Digits only, no limit.
      {"FileSizeLimit", "Edit_Size", "1a2-3 .4", "1234"},
      {"FileSizeLimit", "Edit_Size", LongSize.c_str(), LongSize.c_str()},
      // Anything, no limit.
      {"PingStops", "HostEditor", LongHost.c_str(), LongHost.c_str()},
      {"FileSizeLimit", "Edit_File", "/tmp/a b-1.log", "/tmp/a b-1.log"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.Edit);
    auto E = Make(Row.Type);
    auto* Edit = Find<QLineEdit>(*E, Row.Edit);
    // The design value has to go first, or it would take up part of the character limit: with "5"
    // still there, only two more characters would fit into the three of SecondsEditor.
    Edit->clear();
    QTest::keyClicks(Edit, Row.Typed);
    EXPECT_EQ(Edit->text().toStdString(), Row.Expected);
    // The filters must let editing keys through: one Backspace takes away exactly one character,
    // even from a field that is full.
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(Edit->text().size(), qsizetype(strlen(Row.Expected)) - 1);
    // A field that took drops itself would catch a dragged file before the form around it could;
    // DroppedFiles relies on this.
    EXPECT_FALSE(Edit->acceptDrops());
  }
  // The typing limits never cut a stored value put in by the program.
  auto Ping = Make("PingStops");
  // Six digits go into a field that accepts four by keyboard, and all six must be read back.
  Ping->SetText("SecondsEditor", "123456");
  EXPECT_EQ(Ping->GetText("SecondsEditor"), "123456");
}

// Each up-down is put one step before an end and clicked twice. For 1 to 999 that is 998, 999, 999
// upwards and 2, 1, 1 downwards, so the second click shows that the value neither passes the end
// nor wraps round.
TEST_F(TEditors, UpDownsStopAtTheirEnds) {
  struct TRow {
    const char* Type;
    const char* UpDown;
    int Min, Max;
  };
  const TRow Rows[] = {{"Window", "SecondsUpDown", 1, 999},
                       {"Process", "SecondsUpDown", 1, 999},
                       {"PingStops", "SecondsUpDown", 1, 9999},
                       {"NetworkUsage", "UpDown_Usage", 1, 9999},
                       {"NetworkUsage", "UpDown_Seconds", 1, 9999}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.UpDown);
    auto E = Make(Row.Type);
    auto* U = Find<UpDown>(*E, Row.UpDown);
    // The two arrows are child buttons found by their object names. They are clicked right away,
    // so a missing one ends the test here instead of crashing it.
    auto* Up = U->findChild<QToolButton*>("up");
    auto* Down = U->findChild<QToolButton*>("down");
    ASSERT_NE(Up, nullptr);
    ASSERT_NE(Down, nullptr);
    E->SetInt(Row.UpDown, Row.Max - 1);
    QTest::mouseClick(Up, Qt::LeftButton);
    QTest::mouseClick(Up, Qt::LeftButton);
    EXPECT_EQ(E->GetInt(Row.UpDown), Row.Max);
    // The buddy is the edit field next to the arrows; its text has to follow the position.
    EXPECT_EQ(U->buddy()->text().toStdString(), std::to_string(Row.Max));
    E->SetInt(Row.UpDown, Row.Min + 1);
    QTest::mouseClick(Down, Qt::LeftButton);
    QTest::mouseClick(Down, Qt::LeftButton);
    EXPECT_EQ(E->GetInt(Row.UpDown), Row.Min);
  }
  // The Window event reads the up-down: typed text counts once it is a number in range.
  auto Window = Make("Window");
  auto* Seconds = Find<QLineEdit>(*Window, "SecondsEditor");
  Seconds->clear();
  QTest::keyClicks(Seconds, "42");
  EXPECT_EQ(Window->GetInt("SecondsUpDown"), 42);
  // Neither the emptied field nor the 0, which is below the minimum of 1, replaces the position.
  // It stays at 42 while the field shows something else.
  Seconds->clear();
  QTest::keyClicks(Seconds, "0");
  EXPECT_EQ(Window->GetInt("SecondsUpDown"), 42);
}

// Compares the order in which Tab reaches the controls with a fixed list. A control that is added,
// renamed or moved in the chain changes the result, so the rows must follow the forms.
TEST_F(TEditors, TabOrder) {
  struct TRow {
    const char* Type;
    std::vector<std::string> Order;
  };
  const TRow Rows[] = {
      {"Window", {"ComboBox_Titles", "RB_Opens", "RB_Closes", "SecondsEditor", "SecondsUpDown"}},
      {"Process", {"ProcessesList", "RB_Starts", "RB_Stops", "SecondsEditor", "SecondsUpDown"}},
      {"PingStops", {"HostEditor", "SecondsEditor", "SecondsUpDown"}},
      {"FileSizeLimit",
       {"Edit_File", "Edit_Size", "RB_SizeBytes", "RB_SizeKB", "RB_SizeMB", "RB_SizeGB"}},
      {"NetworkUsage",
       {"CB_Interface", "Edit_Usage", "UpDown_Usage", "Edit_Seconds", "UpDown_Seconds", "RB_Upload",
        "RB_Download", "RB_Total"}},
      {"Lid", {"RB_LidOpens", "RB_LidCloses"}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Type);
    auto E = Make(Row.Type);
    std::vector<std::string> Order;
    QWidget* Form = E->widget();
    // Qt's focus chain is a ring that also holds widgets Tab never stops at, such as labels. The
    // walk starts after the form, ends when it comes back to it, and keeps only the widgets whose
    // policy includes Tab focus.
    for (QWidget* W = Form->nextInFocusChain(); W != Form; W = W->nextInFocusChain()) {
      // A combo's own edit is part of the combo.
      if ((W->focusPolicy() & Qt::TabFocus) && !qobject_cast<QComboBox*>(W->parentWidget())) {
        Order.push_back(W->objectName().toStdString());
      }
    }
    EXPECT_EQ(Order, Row.Order);
  }
  // The network window shows its traffic choices from Total to Upload.
  auto Network = Make("NetworkUsage");
  // The window is sized and shown first so that its layout is in effect when the x positions are
  // compared. On screen the choices run opposite to their Tab order, which goes from RB_Upload to
  // RB_Total.
  Network->widget()->resize(300, 160);
  Network->widget()->show();
  EXPECT_LT(Find<QRadioButton>(*Network, "RB_Total")->x(),
            Find<QRadioButton>(*Network, "RB_Download")->x());
  EXPECT_LT(Find<QRadioButton>(*Network, "RB_Download")->x(),
            Find<QRadioButton>(*Network, "RB_Upload")->x());
  Network->widget()->hide();
}

TEST_F(TEditors, EveryWindowDocksAndUndocks) {
  for (const char* Type : AllTypes) {
    SCOPED_TRACE(Type);
    QWidget Dialog;
    auto* Box = new QGroupBox("Configuration:", &Dialog);
    // The design box grown with the font: the designed controls fit it at any font.
    Box->setFixedSize(DesignPixels(*Box, 289), DesignPixels(*Box, 153));
    auto* Layout = new QVBoxLayout(Box);
    // Without margins the docked form should fill the whole contents rectangle, which the geometry
    // check below compares exactly.
    Layout->setContentsMargins(0, 0, 0, 0);
    auto E = Make(Type);
    QWidget* Form = E->widget();
    EXPECT_FALSE(E->IsVisible());
    E->Dock(Box);
    EXPECT_EQ(Form->parentWidget(), Box);
    // The dialog is not on screen yet, so IsVisible tells whether the editor is docked, not
    // whether the user can see it.
    EXPECT_TRUE(E->IsVisible());
    Dialog.show();
    // Qt normally lays out on a later event. Activating the layout now makes the geometry final
    // before it is read.
    Layout->activate();
    EXPECT_EQ(Form->geometry(), Box->contentsRect());
    // If the form needed more room than the box offers, controls would be squeezed or cut off, so
    // both minimum sizes have to fit.
    EXPECT_LE(Form->minimumSizeHint().width(), Box->contentsRect().width());
    EXPECT_LE(Form->minimumSizeHint().height(), Box->contentsRect().height());
    E->Undock();
    // Without a parent the form no longer belongs to the box, and deleting the box cannot delete
    // it.
    EXPECT_EQ(Form->parentWidget(), nullptr);
    EXPECT_FALSE(E->IsVisible());
  }
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(TEditors, WindowListKeepsTheTypedTextProcessListDropsIt) {
  // One list per opening: one with a duplicate, a shorter one that reveals entries left over from
  // the first, and an empty one.
  std::vector<std::vector<std::string>> Lists = {
      {"Terminal", "Report - Viewer", "Terminal"}, {"Report - Viewer"}, {}};
  for (const char* Type : {"Window", "Process"}) {
    SCOPED_TRACE(Type);
    auto E = Make(Type);
    QComboBox* Combo = nullptr;
    std::size_t Call = 0;
    // Every call moves on to the next list. Opening the popup must therefore ask exactly once; a
    // second call would shift the lists and, in the end, run past the last one.
    TListProvider Provider = [&] { return Lists[Call++]; };
    const bool IsWindow = std::string(Type) == "Window";
    if (IsWindow) {
      FormOf<TForm_EventWindow>(*E)->ListWindows = Provider;
      Combo = Find<QComboBox>(*E, "ComboBox_Titles");
    } else {
      FormOf<TForm_EventProcess>(*E)->ListProcesses = Provider;
      Combo = Find<QComboBox>(*E, "ProcessesList");
    }
    ASSERT_NE(Combo, nullptr);
    EXPECT_TRUE(Combo->isEditable());
    EXPECT_EQ(Combo->maxVisibleItems(), 10);
    E->widget()->show();
    for (const auto& Expected : Lists) {
      // Set anew before each opening, because the Process window clears the text when its list is
      // filled. The Window editor keeps it, even when no item matches, so wildcards survive a look
      // at the list.
      Combo->setEditText("typed *name*");
      Combo->showPopup();
      Combo->hidePopup();
      std::vector<std::string> Items;
      for (int I = 0; I < Combo->count(); ++I) {
        Items.push_back(Combo->itemText(I).toStdString());
      }
      // Afresh each time, duplicates kept, never added up.
      EXPECT_EQ(Items, Expected);
      EXPECT_EQ(E->GetText(IsWindow ? "ComboBox_Titles" : "ProcessesList"),
                IsWindow ? "typed *name*" : "");
    }
    // Three openings, three calls: showing the window and closing the popup did not ask for a
    // list.
    EXPECT_EQ(Call, Lists.size());
    // Enter does not add the typed text to the list.
    Combo->setEditText("x");
    // By default an editable QComboBox adds its text as an item on Enter. The last list was empty,
    // so a count of 0 proves that this is switched off.
    QTest::keyClick(Combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Combo->count(), 0);
    E->widget()->hide();
  }
}

// No list provider is set here, so the form's own one reads the real processes. The test program
// is the one process sure to be running, and it must appear by its file name without the
// directory.
TEST_F(TEditors, ProcessListShowsTheRunningProcesses) {
  auto E = Make("Process");
  auto* Form = FormOf<TForm_EventProcess>(*E);
  Form->ProcessesListDropDown();
  const QString Self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  EXPECT_GE(Form->ProcessesList->findText(Self), 0) << Self.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The file window

// Delivers a drag and drop to the window that holds Target, at Target's centre, as the platform
// does: the window finds the widget under the pointer that takes drops.
struct TDropResult {
  bool EnterAccepted = false;
  // Stays false when the drag was refused on entry, as no drop is sent then.
  bool DropAccepted = false;
};

// The events go to the native window and not to Target, so Qt's own search for the receiving
// widget is part of the test. Target has to sit in a window that was already shown, because
// windowHandle() is null before that.
TDropResult DropOnto(QWidget* Target, const QList<QUrl>& Urls, const QString& Text = {}) {
  QWidget* Top = Target->window();
  QWindow* Window = Top->windowHandle();
  EXPECT_NE(Window, nullptr);
  QMimeData Data;
  // Empty parts are left out, so a drag of text alone carries no list of addresses.
  if (!Urls.isEmpty()) {
    Data.setUrls(Urls);
  }
  if (!Text.isEmpty()) {
    Data.setText(Text);
  }
  // The event is addressed to the top window, so the centre of Target is converted into that
  // window's coordinates.
  const QPointF At = Target->mapTo(Top, Target->rect().center());
  TDropResult Result;
  QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window, &Enter);
  Result.EnterAccepted = Enter.isAccepted();
  // A drop follows only an accepted entry. After a refusal the pointer leaves instead, which ends
  // the drag in an orderly way.
  if (Result.EnterAccepted) {
    QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window, &Drop);
    Result.DropAccepted = Drop.isAccepted();
  } else {
    QDragLeaveEvent Leave;
    QCoreApplication::sendEvent(Window, &Leave);
  }
  // The window takes the file once the drag is over.
  QCoreApplication::processEvents();
  return Result;
}

// Makes the file addresses a file manager would put into a drag. The expected values in the tests
// are plain paths, so the form has to turn the addresses back, including the space in "/data/x
// y.bin".
QList<QUrl> Files(std::initializer_list<QString> Paths) {
  QList<QUrl> Urls;
  for (const QString& P : Paths) {
    Urls.push_back(QUrl::fromLocalFile(P));
  }
  return Urls;
}

TEST_F(TEditors, DroppedFiles) {
  // Has two roles: it is the text put into the field before the drop, and as Expected it marks a
  // row whose drop must be refused and leave the field unchanged.
  const QString Old = "/old/watched.log";
  // 506 characters in all. The directory name alone exceeds the 255 bytes that common Linux file
  // systems allow, so the path cannot exist there and is taken without looking for the file.
  const QString Long = "/" + QString("d").repeated(300) + "/" + QString("n").repeated(200) + ".log";
  struct TRow {
    const char* Type;
    // The control under the pointer, which need not be the one that receives the path: the first
    // row drops on a label and reads Edit_File. That row also shows that the first of several
    // files is used.
    const char* DropOn;
    QList<QUrl> Urls;
    QString Text;
    const char* Field;
    QString Expected;  // Old: refused
  };
  const TRow Rows[] = {
      {"FileSizeLimit",
       "Label2",
       Files({"/var/log/a.log", "/b", "/c"}),
       {},
       "Edit_File",
       "/var/log/a.log"},
      {"FileSizeLimit", "Edit_File", Files({"/data/x y.bin"}), {}, "Edit_File", "/data/x y.bin"},
      {"FileSizeLimit", "Edit_Size", Files({"/srv"}), {}, "Edit_File", "/srv"},
      // The whole path, however long; no check of the kind of file.
      {"FileSizeLimit", "Label4", Files({Long}), {}, "Edit_File", Long},
      // Text alone, or addresses that name no local file: nothing to take.
      {"FileSizeLimit", "Edit_File", {}, "/typed/path", "Edit_File", Old},
      {"FileSizeLimit", "Label2", {QUrl("https://example.org/a.log")}, {}, "Edit_File", Old},
      // The other windows take no files, not even into their fields.
      {"Window", "ComboBox_Titles", Files({"/var/log/a.log"}), {}, "ComboBox_Titles", Old},
      {"Process", "ProcessesList", Files({"/usr/bin/sleep"}), {}, "ProcessesList", Old},
      {"PingStops", "HostEditor", Files({"/etc/hosts"}), {}, "HostEditor", Old},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + " onto " + Row.DropOn + ": " +
                 (Row.Urls.isEmpty() ? Row.Text : Row.Urls.first().toString()).toStdString());
    auto E = Make(Row.Type);
    QDialog Dialog;
    auto* Box = new QGroupBox("Configuration:", &Dialog);
    auto* Layout = new QVBoxLayout(&Dialog);
    Layout->addWidget(Box);
    E->Dock(Box);
    E->SetText(Row.Field, Old.toStdString());
    Dialog.resize(360, 300);
    Dialog.show();
    // DropOnto needs the native window, so the test waits until the dialog is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QWidget* Target = E->widget()->findChild<QWidget*>(Row.DropOn);
    ASSERT_NE(Target, nullptr);
    // One flag serves both answers: a refused drag must be turned down on entry already, not just
    // ignored when dropped.
    const bool Takes = Row.Expected != Old;
    const TDropResult Result = DropOnto(Target, Row.Urls, Row.Text);
    EXPECT_EQ(Result.EnterAccepted, Takes);
    EXPECT_EQ(Result.DropAccepted, Takes);
    EXPECT_EQ(QString::fromStdString(E->GetText(Row.Field)), Row.Expected);
    // Dialog is declared after E and is destroyed first. A form still docked would be deleted with
    // it while E still refers to it.
    E->Undock();
  }
}

TEST_F(TEditors, SelectButtonReplacesThePathWithTheChosenFile) {
  auto E = Make("FileSizeLimit");
  auto* Form = FormOf<TForm_EventFileSizeLimit>(*E);
  struct TCall {
    QString Initial;
    QStringList Filters;
  };
  std::vector<TCall> Calls;
  // Stands for the user's reply in the file dialog. Without a value it is a cancelled dialog, so
  // the first click must leave the path as it was; the second click returns a file.
  std::optional<QString> Answer;
  Form->PickFile = [&](QWidget* Parent, const QString& Initial, const QStringList& Filters) {
    EXPECT_EQ(Parent, Form);
    Calls.push_back({Initial, Filters});
    return Answer;
  };
  auto* Button = Find<QToolButton>(*E, "SB_Select");
  // The button takes no focus, which is why it is missing from the list in TabOrder.
  EXPECT_EQ(Button->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(Button->icon().isNull());
  E->SetText("Edit_File", "/old/place/the file.log");
  QTest::mouseClick(Button, Qt::LeftButton);
  // Ends the test here if the picker was not called, since Calls[0] is read next.
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Initial, "/old/place/the file.log");
  EXPECT_EQ(Calls[0].Filters, QStringList{"Any files (*)"});
  EXPECT_EQ(E->GetText("Edit_File"), "/old/place/the file.log");
  Answer = "/new/my place/chosen.bin";
  QTest::mouseClick(Button, Qt::LeftButton);
  EXPECT_EQ(E->GetText("Edit_File"), "/new/my place/chosen.bin");
}

// ---------------------------------------------------------------------------------------------
// The network window's interface list

struct TInterfaceTable {
  // No value means the table could not be read; an empty table means it was read and there is no
  // interface. The form has to treat the two differently.
  std::optional<TNetworkInterfaceRows> Rows;
  int Reads = 0;
  // The lambda keeps a pointer to this object, so a change to Rows shows at the next read. The
  // table must stay in place and alive while the form can still ask.
  TInterfaceTableProvider Provider() {
    return [this] {
      ++Reads;
      return Rows;
    };
  }
};

std::vector<std::string> Entries(const QComboBox* Combo) {
  std::vector<std::string> Out;
  for (int I = 0; I < Combo->count(); ++I) {
    Out.push_back(Combo->itemText(I).toStdString());
  }
  return Out;
}

TEST_F(TEditors, InterfaceListSelectsByMACText) {
  auto E = Make("NetworkUsage");
  auto* Form = FormOf<TForm_EventNetworkUsage>(*E);
  std::vector<QString> Warnings;
  // Warnings are collected instead of shown, so the test can count them and compare their text.
  Form->Warn = [&](QWidget*, const QString& Text) { Warnings.push_back(Text); };
  TInterfaceTable Table;
  Table.Rows = TNetworkInterfaceRows{
      {"00-00-00-00-00-00", "127.0.0.1", "lo"},
      {"52-54-00-12-34-56", "192.168.1.20", "eth0"},
      {"52-54-00-12-34-56", "", "eth0.10"},  // a VLAN on the same adapter
      {"00-00-00-00-00-00", "", "tun0"},
  };
  Form->ListInterfaces = Table.Provider();

  // Through the editor interface, as the event uses it; the case of the wanted text is free.
  E->SetText("InterfaceMAC", "52-54-00-12-34-56");
  EXPECT_EQ(
      Entries(Form->CB_Interface),
      (std::vector<std::string>{"[127.0.0.1] lo", "[192.168.1.20] eth0", "[] eth0.10", "[] tun0"}));
  // Several rows with the wanted text: the last.
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 2);
  EXPECT_EQ(E->GetText("InterfaceMAC"), "52-54-00-12-34-56");
  // Rows 0 and 3 both carry this MAC, so the last match puts the position at 3.
  Form->SetInterfaceMAC("00-00-00-00-00-00");
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 3);
  Form->SetInterfaceMAC("52-54-00-12-34-5a");
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 3);  // not found: the position stays
  // Moved by hand to row 1, which already has the wanted MAC. The search still goes to the last
  // match, row 2, and does not keep the current row.
  Form->CB_Interface->setCurrentIndex(1);
  Form->SetInterfaceMAC("52-54-00-12-34-56");
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 2);

  // An interface that went away: the previous position, or the first entry.
  Table.Rows = TNetworkInterfaceRows{{"AA-BB-CC-DD-EE-FF", "10.0.0.2", "wlan0"}};
  // The position was 2 and the new list has a single entry, so it falls back to 0. The form now
  // reports the MAC of that entry, not the one asked for.
  Form->SetInterfaceMAC("52-54-00-12-34-56");
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 0);
  EXPECT_EQ(Form->GetInterfaceMAC(), "AA-BB-CC-DD-EE-FF");
  Form->SetInterfaceMAC("aa-bb-cc-dd-ee-ff");
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 0);

  // No interface at all: nothing selected, no MAC text.
  Table.Rows = TNetworkInterfaceRows{};
  // An empty table is a valid answer: it clears the list and raises no warning.
  Form->SetInterfaceMAC("AA-BB-CC-DD-EE-FF");
  EXPECT_EQ(Form->CB_Interface->count(), 0);
  EXPECT_EQ(Form->CB_Interface->currentIndex(), -1);
  EXPECT_EQ(E->GetText("InterfaceMAC"), "");
  EXPECT_TRUE(Warnings.empty());

  // A table that cannot be read: a warning each time, and the list stays as it was.
  Table.Rows = TNetworkInterfaceRows{{"AA-BB-CC-DD-EE-FF", "10.0.0.2", "wlan0"}};
  // The empty text matches no row, and the list before had no position to keep, so the first entry
  // is selected. This is the state that has to survive the failed reads below.
  Form->SetInterfaceMAC("");
  Table.Rows.reset();
  Form->SetInterfaceMAC("");
  Form->RefreshInterfaces("AA-BB-CC-DD-EE-FF");
  // The check reads the table too and warns when that fails, which makes it the third warning
  // after the two refresh attempts.
  EXPECT_FALSE(Form->CheckIpHelper());
  ASSERT_EQ(Warnings.size(), 3u);
  EXPECT_EQ(Warnings[0], "Not able to load IP Helper library: /sys/class/net");
  EXPECT_EQ(Entries(Form->CB_Interface), std::vector<std::string>{"[10.0.0.2] wlan0"});
  EXPECT_EQ(E->GetText("InterfaceMAC"), "AA-BB-CC-DD-EE-FF");
  Table.Rows = TNetworkInterfaceRows{};
  // A table without rows still counts as readable.
  EXPECT_TRUE(Form->CheckIpHelper());
}

TEST_F(TEditors, InterfaceListIsRefreshedWhenTheWindowIsShown) {
  auto E = Make("NetworkUsage");
  auto* Form = FormOf<TForm_EventNetworkUsage>(*E);
  TInterfaceTable Table;
  Table.Rows = TNetworkInterfaceRows{{"00-00-00-00-00-00", "127.0.0.1", "lo"},
                                     {"52-54-00-12-34-56", "192.168.1.20", "eth0"}};
  Form->ListInterfaces = Table.Provider();
  int WarningsShown = 0;
  Form->Warn = [&](QWidget*, const QString&) { ++WarningsShown; };

  // The settings load selects, docking and showing lists again and keeps the selection.
  E->SetText("InterfaceMAC", "52-54-00-12-34-56");
  // Reads counts the calls of the provider: setting the MAC costs one read, and docking plus
  // showing together cost one more, not two.
  EXPECT_EQ(Table.Reads, 1);
  QDialog Dialog;
  auto* Box = new QGroupBox("Configuration:", &Dialog);
  auto* Layout = new QVBoxLayout(&Dialog);
  Layout->addWidget(Box);
  E->Dock(Box);
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  EXPECT_EQ(Table.Reads, 2);
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 1);
  Dialog.hide();
  E->Undock();

  // Each showing lists afresh.
  Table.Rows->push_back({"AA-BB-CC-DD-EE-FF", "", "wlan0"});
  E->Dock(Box);
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  EXPECT_EQ(Table.Reads, 3);
  EXPECT_EQ(Form->CB_Interface->count(), 3);
  // The new row was added at the end, so the selected interface keeps its place at 1 after the
  // fresh read.
  EXPECT_EQ(Form->CB_Interface->currentIndex(), 1);
  Dialog.hide();
  E->Undock();

  // A warning while showing does not ask again when the dialog comes back.
  Table.Rows.reset();
  // This handler asks for another refresh while the first warning is still being handled. The
  // table stays unreadable, so without a guard in the form each warning would cause the next one
  // without end.
  Form->Warn = [&](QWidget*, const QString&) {
    ++WarningsShown;
    Form->RefreshInterfaces({});
  };
  E->Dock(Box);
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  // One showing gives one warning, even though the handler asked again.
  EXPECT_EQ(WarningsShown, 1);
  EXPECT_EQ(Form->CB_Interface->count(), 3);
  // E outlives Dialog here as well, so the form has to leave the box before the dialog is
  // destroyed.
  E->Undock();
}

// ---------------------------------------------------------------------------------------------
// The events with their real editor windows

struct TDesktopEventEditors : ::testing::Test {
  TFakeContext F;
  TKvEditorFactory Factory;
  // Built from F.Context and the address of Factory, so it has to be declared after both, as
  // members are initialised in that order. The editors are registered afterwards, which works
  // because the context points to the factory itself.
  TKvContext Ctx{F.Context, &Factory};
  TDesktopEventEditors() { RegisterEditors(Factory); }
};

// Sends each text from the event into its editor and back, and expects it unchanged to the letter.
// One event serves all texts, so a value left behind by an earlier text would show up in a later
// one.
template <class TEvent>
void RoundTrip(const TKvContext& Ctx, const std::vector<std::string>& Texts) {
  TEvent Item(Ctx);
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    Item.SetConfigString(Text);
    Item.ConfigToEditor();
    Item.SetConfigString("");  // forget it: only the editor holds the value now
    Item.EditorToConfig();
    EXPECT_EQ(Item.GetConfigString(), Text);
  }
}

TEST_F(TDesktopEventEditors, SettingsRoundTripThroughTheWindows) {
  // The third title covers what is easily lost: the spaces at both ends, and a semicolon, which
  // must stay written as %3B because a plain one ends a field.
  RoundTrip<TKvEventWindow>(
      Ctx,
      {"TITLE=Untitled - Editor;INTERVAL=5;OPENS=True;", "TITLE=*report*;INTERVAL=999;OPENS=False;",
       "TITLE= padded %3B title ;INTERVAL=1;OPENS=True;", "TITLE=;INTERVAL=60;OPENS=False;"});
  RoundTrip<TKvEventProcess>(Ctx, {"PROCESSNAME=sleep;INTERVAL=5;STARTS=True;",
                                   "PROCESSNAME=backup job.sh;INTERVAL=120;STARTS=False;"});
  RoundTrip<TKvEventFileSizeLimit>(
      Ctx, {"FILE=/var/log/app.log;SIZE=100;SIZETYPE=1;", "FILE=/a b/c;SIZE=0;SIZETYPE=0;",
            "FILE=;SIZE=2147483647;SIZETYPE=3;", "FILE=/x;SIZE=7;SIZETYPE=2;"});

  // What the windows cannot show comes back at their ends.
  TKvEventWindow Window(Ctx);
  // INTERVAL and OPENS are missing here. The up-down cannot go below 1, so the interval comes back
  // as 1, and the missing OPENS comes back as False. Further down, 5000 is cut to the maximum of
  // 999.
  Window.SetConfigString("TITLE=x;");
  Window.ConfigToEditor();
  Window.EditorToConfig();
  EXPECT_EQ(Window.GetConfigString(), "TITLE=x;INTERVAL=1;OPENS=False;");
  Window.SetConfigString("TITLE=x;INTERVAL=5000;OPENS=True;");
  Window.ConfigToEditor();
  Window.EditorToConfig();
  EXPECT_EQ(Window.GetConfigString(), "TITLE=x;INTERVAL=999;OPENS=True;");
  TKvEventFileSizeLimit File(Ctx);
  // Neither value has a counterpart in the window: a negative size comes back as 0, and type 9,
  // beyond the four radio buttons numbered 0 to 3, comes back as type 0.
  File.SetConfigString("FILE=/x;SIZE=-5;SIZETYPE=9;");
  File.ConfigToEditor();
  File.EditorToConfig();
  EXPECT_EQ(File.GetConfigString(), "FILE=/x;SIZE=0;SIZETYPE=0;");
}

TEST_F(TDesktopEventEditors, WhatTheUserTypesReachesTheSettings) {
  // Declared before the events that show their editors in it, so it is destroyed after them.
  QGroupBox Box;
  auto* Layout = new QVBoxLayout(&Box);
  Layout->setContentsMargins(0, 0, 0, 0);
  TKvEventFileSizeLimit File(Ctx);
  File.SetConfigString("FILE=/x;SIZE=5;SIZETYPE=1;");
  // The controls are looked up through Box below, which works only while the editor is docked
  // there.
  File.ShowEditor(&Box);
  File.ConfigToEditor();
  auto* Size = Box.findChild<QLineEdit*>("Edit_Size");
  auto* GB = Box.findChild<QRadioButton*>("RB_SizeGB");
  ASSERT_NE(Size, nullptr);
  ASSERT_NE(GB, nullptr);
  Size->clear();
  File.EditorToConfig();
  EXPECT_EQ(File.GetConfigString(), "FILE=/x;SIZE=1;SIZETYPE=1;");  // empty: one unit
  // 30000000000 is more than a signed 32-bit number can hold, so it is stored as 2147483647. The
  // field accepts the digits, and the limit applies when the event reads them.
  QTest::keyClicks(Size, "30000000000");
  QTest::mouseClick(GB, Qt::LeftButton);
  File.EditorToConfig();
  // Beyond what the settings text holds: its largest value, the same everywhere.
  EXPECT_EQ(File.GetConfigString(), "FILE=/x;SIZE=2147483647;SIZETYPE=3;");
  EXPECT_EQ(File.GetDescription(), "\"/x\" size reaches 2147483647 GB");
  // Frees the box for the next event, whose editor is docked in the same place.
  File.HideEditor();

  TKvEventProcess Process(Ctx);
  Process.SetConfigString("PROCESSNAME=old;INTERVAL=5;STARTS=True;");
  Process.ShowEditor(&Box);
  Process.ConfigToEditor();
  auto* Stops = Box.findChild<QRadioButton*>("RB_Stops");
  auto* Combo = Box.findChild<QComboBox*>("ProcessesList");
  ASSERT_NE(Stops, nullptr);
  ASSERT_NE(Combo, nullptr);
  QTest::mouseClick(Stops, Qt::LeftButton);
  // Removes "old", loaded from the settings, so that the typed name replaces it instead of being
  // added to it. The interval is not touched and must come back as 5.
  Combo->lineEdit()->clear();
  QTest::keyClicks(Combo->lineEdit(), "My Daemon");
  Process.EditorToConfig();
  EXPECT_EQ(Process.GetConfigString(), "PROCESSNAME=My Daemon;INTERVAL=5;STARTS=False;");
  Process.HideEditor();
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Has to happen before QApplication is built, because that is when Qt picks its platform
    // plugin. A value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Qt widgets cannot be created without an application object, so it exists before the first test
  // runs and outlives the last one.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
