#include "desktop/editors/ActionEditorKit.h"
#include "desktop/MyModulesWidgets.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "system/MyModulesPower.h"
#include "system/MyModulesWindows.h"

TDropDownComboBox::TDropDownComboBox(QWidget* Parent) : QComboBox(Parent) {
  setEditable(true);
  setMaxVisibleItems(10);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  lineEdit()->setAcceptDrops(false);
  setAcceptDrops(false);
}

void TDropDownComboBox::showPopup() {
  emit aboutToPopup();
  QComboBox::showPopup();
}

void RefillKeepingText(QComboBox* Combo, const std::vector<std::string>& Items) {
  // Filling an empty combo makes its first entry current, which would replace the typed text.
  const QString Typed = Combo->currentText();
  const QSignalBlocker Block(Combo);
  Combo->clear();
  for (const std::string& Item : Items) {
    Combo->addItem(QString::fromUtf8(Item.data(), qsizetype(Item.size())));
  }
  Combo->setEditText(Typed);
}

QToolButton* MakeGlyphButton(QWidget* Parent, const QString& Name, QStyle::StandardPixmap Glyph,
                             const QString& Text) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setAutoRaise(true);
  B->setFocusPolicy(Qt::NoFocus);
  B->setIcon(Parent->style()->standardIcon(Glyph, nullptr, B));
  if (!Text.isEmpty()) {
    B->setText(Text);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  return B;
}

QLabel* MakeNote(QWidget* Parent, const QString& Name, const QString& Text) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  L->setTextFormat(Qt::PlainText);
  L->setWordWrap(true);
  return L;
}

QLabel* NamedLabel(QWidget* Parent, const char* Name, const QString& Text) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

TUpDownField AddCheckEveryRow(QWidget* Form, QVBoxLayout* Column) {
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  Column->addLayout(Row);
  Column->addStretch(1);
  Row->addWidget(NamedLabel(Form, "Label3", "Check every:"));
  Row->addSpacing(6);
  const TUpDownField F =
      MakeUpDownField(Form, "SecondsEditor", "SecondsUpDown", 1, 999, 5, 3, /*Digits=*/false);
  F.Edit->setFixedWidth(DesignPixels(*F.Edit, 36));
  Row->addWidget(F.Edit);
  Row->addWidget(F.Stepper);
  Row->addSpacing(4);
  Row->addWidget(NamedLabel(Form, "Label4", "(seconds)"));
  Row->addStretch(1);
  return F;
}

std::optional<QString> OpenFileDialog(QWidget* Parent, const QString& Initial,
                                      const QStringList& Filters) {
  QFileDialog Dialog(Parent);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters(Filters);
  if (Filters.contains(ProgramsFilter)) {
    // The dialog's own file list, since only it honours the permission filter.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QDir::Filters Everything = Dialog.filter();
    QObject::connect(
        &Dialog, &QFileDialog::filterSelected, &Dialog,
        [&Dialog, Everything](const QString& Filter) {
          Dialog.setFilter(Filter == ProgramsFilter ? Everything | QDir::Executable : Everything);
        });
  }
  Dialog.setSizeGripEnabled(true);
  if (!Initial.isEmpty()) {
    const QFileInfo Info(Initial);
    if (Info.absoluteDir().exists()) {
      Dialog.setDirectory(Info.absolutePath());
    }
    Dialog.selectFile(Initial);
  }
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return Dialog.selectedFiles().first();
}

void WarningBox(QWidget* Parent, const QString& Text) {
  QString Shown = Text;
  Shown.replace("\r\n", "\n").replace('\r', '\n');
  QMessageBox Box(QMessageBox::Warning, "Korvane", Shown, QMessageBox::Ok, Parent);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

std::optional<QString> FirstDroppedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) {
    return std::nullopt;
  }
  for (const QUrl& Url : Data->urls()) {
    if (Url.isLocalFile()) {
      const QString Path = Url.toLocalFile();
      if (!Path.isEmpty()) {
        return Path;
      }
    }
  }
  return std::nullopt;
}

void RefuseDropsInFields(QWidget* Window) {
  for (QLineEdit* Edit : Window->findChildren<QLineEdit*>()) {
    Edit->setAcceptDrops(false);
  }
  for (QComboBox* Combo : Window->findChildren<QComboBox*>()) {
    Combo->setAcceptDrops(false);
  }
  for (QAbstractScrollArea* Area : Window->findChildren<QAbstractScrollArea*>()) {
    Area->setAcceptDrops(false);
    Area->viewport()->setAcceptDrops(false);
  }
}

void AcceptFileDrag(QDragEnterEvent* Event) {
  if (FirstDroppedFile(Event->mimeData())) {
    Event->acceptProposedAction();
  }
}

void TakeFileDrop(QDropEvent* Event, QObject* Context, std::function<void(const QString&)> Handle) {
  const auto Path = FirstDroppedFile(Event->mimeData());
  if (!Path) {
    return;
  }
  Event->acceptProposedAction();
  QMetaObject::invokeMethod(
      Context, [Handle = std::move(Handle), P = *Path] { Handle(P); }, Qt::QueuedConnection);
}

std::vector<std::string> SystemWindowTitles() {
  TWindowTitleList List;
  GetWindowTitles(List);
  std::vector<std::string> Titles;
  Titles.reserve(List.size());
  for (const TWindowTitleItem& Item : List) {
    Titles.push_back(Item.Title);
  }
  return Titles;
}

std::vector<std::string> SystemProcessNames() {
  // An unreadable process table leaves the list empty, with no message.
  TProcessItemList List;
  GetProcessList(List);
  std::vector<std::string> Names;
  Names.reserve(List.size());
  for (const TProcessItem& Item : List) {
    Names.push_back(Item.Name);
  }
  return Names;
}

std::vector<std::string> SystemScreenSaverFiles() {
  TStringsArray List;
  GetScreenSaverFiles(List);
  return List;
}

void StartProgramDetached(const std::vector<std::string>& Arguments) {
  (void)RunProcess(Arguments, false);
}
