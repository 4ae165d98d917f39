// Windows at a larger font than the design's: every caption shows whole. The whole program
// here runs with a 12-point application font.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/EditorRegistry.h"
#include "desktop/ItemsForm.h"
#include "desktop/KorvaneApp.h"
#include "desktop/MainForm.h"
#include "desktop/MyConfig.h"
#include "desktop/MyTrayIcon.h"
#include "desktop/OptionsForm.h"
#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "kit/FakeContext.h"
#include "kit/FakeMessageLoop.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"

namespace {

constexpr int FontPoints = 12;

std::string Describe(const QWidget* W) {
  std::ostringstream Out;
  Out << W->metaObject()->className() << " '" << W->objectName().toStdString() << "'";
  if (const auto* Label = qobject_cast<const QLabel*>(W))
    Out << " \"" << Label->text().toStdString() << "\"";
  if (const auto* Button = qobject_cast<const QAbstractButton*>(W))
    Out << " \"" << Button->text().toStdString() << "\"";
  return Out.str();
}

// Where a widget shown under Root is cut: its size hint does not fit its geometry, or its
// geometry leaves a parent's. Word-wrapped labels need their height for their width only.
void CollectClipped(const QWidget* W, const QWidget* Root, std::vector<std::string>& Faults) {
  const bool Wrapped = qobject_cast<const QLabel*>(W) && static_cast<const QLabel*>(W)->wordWrap();
  const QSize Hint = W->sizeHint();
  const bool Fits = Wrapped ? W->heightForWidth(W->width()) <= W->height()
                            : Hint.width() <= W->width() && Hint.height() <= W->height();
  if (!Fits) {
    std::ostringstream Out;
    Out << Describe(W) << " wants " << Hint.width() << "x" << Hint.height() << " but has "
        << W->width() << "x" << W->height();
    Faults.push_back(Out.str());
  }
  for (const QWidget* Child = W; Child != Root; Child = Child->parentWidget()) {
    const QWidget* Parent = Child->parentWidget();
    if (!Parent->rect().contains(Child->geometry())) {
      std::ostringstream Out;
      Out << Describe(W) << ": " << Describe(Child) << " leaves " << Describe(Parent);
      Faults.push_back(Out.str());
      break;
    }
  }
}

// Every label, check box, radio button and push button caption and every tab caption that
// Root shows, cut or elided.
std::vector<std::string> Clipped(const QWidget* Root) {
  std::vector<std::string> Faults;
  for (const QWidget* W : Root->findChildren<QWidget*>()) {
    if (!W->isVisibleTo(Root))
      continue;
    if (const auto* Label = qobject_cast<const QLabel*>(W)) {
      if (!Label->text().isEmpty())
        CollectClipped(W, Root, Faults);
    } else if (qobject_cast<const QCheckBox*>(W) || qobject_cast<const QRadioButton*>(W)) {
      CollectClipped(W, Root, Faults);
    } else if (const auto* Button = qobject_cast<const QAbstractButton*>(W)) {
      if (!Button->text().isEmpty())
        CollectClipped(W, Root, Faults);
    } else if (const auto* Tabs = qobject_cast<const QTabBar*>(W)) {
      for (int I = 0; I < Tabs->count(); ++I) {
        const QRect Tab = Tabs->tabRect(I);
        const QFontMetrics Metrics(Tabs->font());
        const int Text = Metrics.horizontalAdvance(Tabs->tabText(I));
        if (Tab.width() <
                Text + Tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, Tabs) ||
            !Tabs->rect().contains(Tab))
          Faults.push_back("tab \"" + Tabs->tabText(I).toStdString() + "\" is cut");
      }
    }
  }
  return Faults;
}

std::string Lines(const std::vector<std::string>& Faults) {
  std::string Text;
  for (const std::string& F : Faults)
    Text += "  " + F + "\n";
  return Text;
}

TEST(WindowFit, EveryEditorWindowFitsTheItemsDialog) {
  TFakeContext Platform;
  TKvEditorFactory Editors;
  RegisterEditors(Editors);
  TKvContext Context{Platform.Context, &Editors};
  TKvEvents EventTypes;
  TKvActions ActionTypes;
  RegisterEventTypes(EventTypes, Context);
  RegisterActionTypes(ActionTypes, Context);
  {
    TForm_Items Form(EventTypes, ActionTypes, Platform.Reporter);
    for (TKvItemsType Kind : {itEvents, itActions}) {
      Form.Setup(false, Kind);
      for (int I = 0; I < Form.ComboBox_Items->count(); ++I) {
        Form.SelectIndex(I);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        const std::vector<std::string> Faults = Clipped(&Form);
        EXPECT_TRUE(Faults.empty()) << Form.ComboBox_Items->itemText(I).toStdString() << ":\n"
                                    << Lines(Faults);
        Form.hide();
      }
    }
  }
  FreeActionList(ActionTypes);
  FreeEventList(EventTypes);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  QFont Font = QApplication::font();
  Font.setPointSize(FontPoints);
  QApplication::setFont(Font);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
