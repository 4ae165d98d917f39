#include "desktop/MyModulesWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVariant>
#include <QWindow>

#include <algorithm>

#include "platform/X11Taskbar.h"
#include "system/MyModulesShell.h"

namespace {

// The line height of the 8-point design face at 96 dots per inch.
constexpr int DesignFontHeight = 13;

constexpr const char* ExStyleProperty = "korvaneExStyle";
constexpr const char* CloseGuardName = "korvaneCloseGuard";
constexpr const char* LastColumnProperty = "korvaneLastColumnWidth";

QString FromBytes(const std::string& S) {
  return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

// Ignores closes the window system asks for; a close the program makes is not spontaneous.
class TCloseGuard : public QObject {
 public:
  explicit TCloseGuard(QObject* Parent) : QObject(Parent) { setObjectName(CloseGuardName); }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Close && Event->spontaneous()) {
      Event->ignore();
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }
};

// Holds painting and signals of a widget back until it goes, whatever way the scope is left.
class TQuietWidget {
 public:
  explicit TQuietWidget(QWidget& Widget)
      : Widget(Widget), Updates(Widget.updatesEnabled()), Blocked(Widget.blockSignals(true)) {
    Widget.setUpdatesEnabled(false);
  }
  ~TQuietWidget() {
    Widget.blockSignals(Blocked);
    Widget.setUpdatesEnabled(Updates);
  }
  TQuietWidget(const TQuietWidget&) = delete;
  TQuietWidget& operator=(const TQuietWidget&) = delete;

 private:
  QWidget& Widget;
  bool Updates;
  bool Blocked;
};

}  // namespace

bool ShellOpenWithWarning(const std::string& FileName) {
  const TShellResult Result = ShellExecuteOpen(FileName);
  if (Result.Ok())
    return true;
  QString Text = FromBytes(ShellOpenWarningText(FileName, Result));
  Text.replace(QChar('\r'), QChar('\n'));
  QMessageBox Box(QMessageBox::Warning, QStringLiteral("Korvane"), Text, QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
  return false;
}

std::string BrowseForFolder(const std::string& Title) {
  QString Start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (Start.isEmpty() || !QDir(Start).exists())
    Start = QDir::homePath();
  const QString Dir = QFileDialog::getExistingDirectory(
      QApplication::activeWindow(), FromBytes(Title), Start, QFileDialog::ShowDirsOnly);
  if (Dir.isEmpty())
    return {};
  const QByteArray Path = QFile::encodeName(Dir);
  return std::string(Path.constData(), static_cast<std::size_t>(Path.size()));
}

void SetAppWindowStyle(QWidget& Window, bool ShowInTaskbar) {
  const std::uint32_t Style =
      AppWindowExStyle(Window) | (ShowInTaskbar ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW);
  Window.setProperty(ExStyleProperty, QVariant::fromValue<quint32>(Style));
  const bool InTaskbar = (Style & WS_EX_APPWINDOW) != 0 || (Style & WS_EX_TOOLWINDOW) == 0;
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    SetX11SkipTaskbar(static_cast<std::uint32_t>(Window.winId()), !InTaskbar, Window.isVisible());
}

std::uint32_t AppWindowExStyle(const QWidget& Window) {
  return Window.property(ExStyleProperty).value<quint32>();
}

void DisableCloseMenuItem(QWidget* Wnd) {
  if (Wnd == nullptr)
    return;
  const bool WasVisible = Wnd->isVisible();
  Qt::WindowFlags Flags = Wnd->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  Flags &= ~Qt::WindowCloseButtonHint;
  Wnd->setWindowFlags(Flags);
  // Changing the flags hides a shown window.
  if (WasVisible)
    Wnd->show();
  if (Wnd->findChild<QObject*>(CloseGuardName, Qt::FindDirectChildrenOnly) == nullptr)
    Wnd->installEventFilter(new TCloseGuard(Wnd));
}

void ListViewMoveItem(QTreeWidget* ListView, std::int32_t FromIndex, std::int32_t ToIndex) {
  if (ListView == nullptr)
    return;
  const int Count = ListView->topLevelItemCount();
  if (FromIndex < 0 || FromIndex >= Count)
    return;
  const std::int64_t To = std::max<std::int32_t>(ToIndex, 0);
  // Moving down, the old row still holds its place above the new one. Qt ignores an insert
  // past the end, and the row would then be lost when the old one goes: clamp to the end.
  const std::int64_t At = std::min<std::int64_t>(FromIndex < To ? To + 1 : To, Count);

  TQuietWidget Quiet(*ListView);
  QTreeWidgetItem* Old = ListView->topLevelItem(FromIndex);
  QTreeWidgetItem* New = Old->clone();
  ListView->insertTopLevelItem(static_cast<int>(At), New);
  New->setSelected(Old->isSelected());
  if (ListView->currentItem() == Old)
    ListView->setCurrentItem(New, std::max(ListView->currentColumn(), 0),
                             QItemSelectionModel::NoUpdate);
  delete Old;
}

int DesignPixels(const QFont& Font, int Pixels) {
  const int Height = QFontMetrics(Font).height();
  if (Height <= DesignFontHeight)
    return Pixels;
  return (Pixels * Height + DesignFontHeight / 2) / DesignFontHeight;
}

int DesignPixels(const QWidget& Widget, int Pixels) {
  return DesignPixels(Widget.font(), Pixels);
}

void SetListColumnWidth(QTreeWidget& List, int Column, int Width) {
  if (Column == List.columnCount() - 1)
    List.setProperty(LastColumnProperty, Width);
  List.setColumnWidth(Column, Width);
}

int ListColumnWidth(const QTreeWidget& List, int Column) {
  const QVariant Last = List.property(LastColumnProperty);
  if (Column == List.columnCount() - 1 && Last.isValid())
    return Last.toInt();
  return List.columnWidth(Column);
}

void SetDesignColumnWidths(QTreeWidget& List, const std::vector<int>& DesignWidths) {
  for (std::size_t I = 0; I < DesignWidths.size(); ++I)
    SetListColumnWidth(List, static_cast<int>(I), DesignPixels(List.font(), DesignWidths[I]));
}

void FitFixedSize(QWidget& Window, QSize Design) {
  QSize Wanted = Design;
  if (QLayout* Layout = Window.layout()) {
    Layout->activate();
    Wanted = Wanted.expandedTo(Layout->totalMinimumSize());
    if (Layout->hasHeightForWidth())
      Wanted.setHeight(std::max(Wanted.height(), Layout->totalHeightForWidth(Wanted.width())));
  } else {
    Wanted = Wanted.expandedTo(Window.minimumSizeHint());
  }
  if (Window.minimumSize() != Wanted || Window.maximumSize() != Wanted)
    Window.setFixedSize(Wanted);
}

void MoveFrameTo(QWidget& Window, QPoint TopLeft) {
  // Before the window exists Qt takes a position as the frame's. Later it adds the frame it
  // knows, which is none until the window manager has framed the window once: the frame
  // position is then given to the window itself.
  Window.move(TopLeft);
  if (QWindow* Handle = Window.windowHandle(); Handle && Handle->handle())
    Handle->setFramePosition(TopLeft);
}
