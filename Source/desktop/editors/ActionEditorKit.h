#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/editors/UpDown.h"

class QLabel;
class QMimeData;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces the editor windows share: named labels, the drop-down combo, the glyph buttons, the file
// dialog and warning seams, and the file-drop helpers.

// An editable combo box whose list is refilled just before it drops down: 10 rows, typed text
// never added to the list, no completion (what is typed is what is stored), and no file drops
// into its edit (the window takes those).
class TDropDownComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDropDownComboBox(QWidget* Parent = nullptr);
  void showPopup() override;

 signals:
  // Before the list opens; a refill made here is what the list shows.
  void aboutToPopup();
};

// Replaces the entries of Combo with Items, keeping the text typed into it.
void RefillKeepingText(QComboBox* Combo, const std::vector<std::string>& Items);

// A flat button showing a glyph (and Text, when given); like its original it takes no focus.
QToolButton* MakeGlyphButton(QWidget* Parent, const QString& Name, QStyle::StandardPixmap Glyph,
                             const QString& Text = {});

// A note that wraps within the window's width.
QLabel* MakeNote(QWidget* Parent, const QString& Name, const QString& Text);
// A plain label that tests and the editor interface find by its name.
QLabel* NamedLabel(QWidget* Parent, const char* Name, const QString& Text);
// The polling row of the window and process editors, "Check every: [n] (seconds)", added to
// Column: SecondsEditor and SecondsUpDown, 1 to 999, 5 at first.
TUpDownField AddCheckEveryRow(QWidget* Form, QVBoxLayout* Column);

// Chooses an existing file: Filters as the file dialog takes them ("desc (masks)"), Initial the
// name to start from (may be empty). Empty when the user cancels.
using TFilePicker = std::function<std::optional<QString>(QWidget* Parent, const QString& Initial,
                                                         const QStringList& Filters)>;
// Shows a warning with an OK button; the text is plain text, CR breaks lines.
using TWarning = std::function<void(QWidget* Parent, const QString& Text)>;

// Filters of the file dialog. "Programs" lists the files the user may execute: no name
// pattern can say that on Linux, so the dialog asks for the execute permission instead.
inline constexpr const char* AllFilesFilter = "All files (*)";
inline constexpr const char* ProgramsFilter = "Programs (*)";

// The standard file-open dialog, made for the call and freed afterwards.
std::optional<QString> OpenFileDialog(QWidget* Parent, const QString& Initial,
                                      const QStringList& Filters);
// The standard warning box, titled "Korvane".
void WarningBox(QWidget* Parent, const QString& Text);

// The path of the first local file a drag carries, if any; further files are ignored. The path
// is whole, however long.
std::optional<QString> FirstDroppedFile(const QMimeData* Data);

// Child edits and combos of Window take no drops, so a file dropped anywhere reaches the window
// itself instead of being typed into a field as an address.
void RefuseDropsInFields(QWidget* Window);

class QDragEnterEvent;
class QDropEvent;
// A drag carrying a local file is accepted.
void AcceptFileDrag(QDragEnterEvent* Event);
// Takes a drop's first local file and hands it to Handle once the drag has ended (so a warning
// box shown by Handle does not hold up the drag's source); Context owns the pending call.
void TakeFileDrop(QDropEvent* Event, QObject* Context, std::function<void(const QString&)> Handle);

// What the drop-down lists show and what Configure starts, from the system routines.
using TListProvider = std::function<std::vector<std::string>()>;
// The titles of the visible, titled application windows, topmost first.
std::vector<std::string> SystemWindowTitles();
// The executable names of the running processes, one per process.
std::vector<std::string> SystemProcessNames();
// The screen-saver programs of the system's folder.
std::vector<std::string> SystemScreenSaverFiles();
// Starts a program from an argument list without waiting; a failure is not reported.
using TProgramStarter = std::function<void(const std::vector<std::string>& Arguments)>;
void StartProgramDetached(const std::vector<std::string>& Arguments);
