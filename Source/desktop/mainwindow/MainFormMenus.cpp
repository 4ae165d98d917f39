// The main window's main menu and tray menu: the presets to load and the actions to run, saving
// a preset under a name, shortcut files for actions and presets, the web interface in the
// browser, the help items, the Options and About dialogs and the logic help.

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <utility>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/AboutForm.h"
#include "desktop/dialogs/OptionsForm.h"
#include "desktop/mainwindow/MainForm.h"
#include "engine/MyPresets.h"
#include "system/MyModulesShell.h"

namespace {

const char* const SCannotLoadWhileRunning = "Connot load preset while planner is running.";
const char* const SWebInterfaceDisabled = "Web Interface is disabled.";
const char* const SSavePresetTitle = "Save Preset";
const char* const SSavePresetPrompt = "Please specify a name for the new preset:";
const char* const SPlaceActionLinks = "Place links to actions...";
const char* const SPlacePresetLinks = "Place links to presets...";
const char* const SLogicHelp =
    "Logic defines the behaviour of events which will cause actions to be triggered.\r"
    "\r"
    "ALL - All events must be in triggered state together, monitored continuously.\r"
    "AND - Every event must be triggered once, independently of each other.\r"
    "OR - Any event must be triggered once.\r"
    "1BY1 - Each event must be triggered once, one after another.";

// The help page and the version history ship with the program.
const char* const HelpFileName = "help/index.html";
const char* const HistoryFileName = "History.txt";
// The installed icon the shortcut files show; a program file carries none on Linux.
const char* const LinkIconName = "korvane";
const char* const LinkExtension = ".desktop";

// The items' own text: what they stand for, whatever their caption shows.
constexpr const char* ItemNameProperty = "korvaneName";

QString FromUtf8(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// A name as a menu caption: "&" doubled, so it shows as itself and marks no key, and control
// characters shown as blanks (a tab would start the shortcut column).
QString MenuCaption(const std::string& Name) {
  QString Caption = FromUtf8(Name);
  Caption.replace('&', "&&");
  for (QChar& C : Caption)
    if (C.unicode() < 0x20 || C.unicode() == 0x7F)
      C = ' ';
  return Caption;
}

std::string ItemName(const QAction* Item) {
  return Item->property(ItemNameProperty).toByteArray().toStdString();
}

void SetItemName(QAction* Item, const std::string& Name) {
  Item->setProperty(ItemNameProperty, QByteArray(Name.data(), static_cast<qsizetype>(Name.size())));
}

// A shortcut file can hold line breaks and tabs in its values, escaped; anything else below
// the blank would end up in the file as it is.
bool FitsInShortcut(const std::string& Name) {
  for (const unsigned char C : Name)
    if ((C < 0x20 && C != '\n' && C != '\t' && C != '\r') || C == 0x7F)
      return false;
  return true;
}

std::string LinkFolder(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/')
    Folder += '/';
  return Folder;
}

bool IsFolder(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && std::filesystem::is_directory(Path, Error);
}

// The address of the web interface, when it names that host and port and nothing else: an
// address edited by hand into the settings must not lead elsewhere.
bool IsPlainWebAddress(const std::string& Address, const std::string& Host, std::uint16_t Port) {
  const QUrl Url(FromUtf8(Address), QUrl::StrictMode);
  return Url.isValid() && Url.scheme() == "http" && Url.userInfo().isEmpty() &&
         Url.path().isEmpty() && !Url.hasQuery() && !Url.hasFragment() &&
         Url.host().compare(FromUtf8(Host), Qt::CaseInsensitive) == 0 && Url.port() == Port;
}

}  // namespace

// -------------------------------------------------------------------------------------------
// What the menus ask of the user and the desktop

void TForm_Main::ShowBox(TMenuBoxKind Kind, const std::string& Text) {
  if (MenuDialogs.MessageBox) {
    MenuDialogs.MessageBox(Kind, Text);
    return;
  }
  QString Shown = FromUtf8(Text);
  Shown.replace("\r\n", "\n");
  Shown.replace('\r', '\n');
  QMessageBox Box(Kind == TMenuBoxKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                  "Korvane", Shown, QMessageBox::Ok, isVisible() ? this : nullptr);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

void TForm_Main::OpenWithWarning(const std::string& FileName) {
  if (MenuDialogs.OpenWithWarning)
    MenuDialogs.OpenWithWarning(FileName);
  else
    ShellOpenWithWarning(FileName);
}

void TForm_Main::OpenDir(const std::string& Dir) {
  if (MenuDialogs.OpenFolder)
    MenuDialogs.OpenFolder(Dir);
  else
    OpenFolder(Dir);
}

void TForm_Main::OptionsDialog(int Page, bool AtBottomRight) {
  if (MenuDialogs.Options) {
    MenuDialogs.Options(Page, AtBottomRight);
    return;
  }
  TForm_Options& Options = *Form_Options;
  // One showing at a time: the dialog's own loop may serve the tray menu again.
  if (Options.isVisible())
    return;
  Options.Execute(Page, AtBottomRight);
}

void TForm_Main::AboutDialog(bool Modal) {
  if (MenuDialogs.About) {
    MenuDialogs.About(Modal);
    return;
  }
  TForm_About& About = *Form_About;
  if (About.isModal() && About.isVisible())
    return;
  if (!Modal) {
    About.show();
    About.raise();
    About.activateWindow();
    return;
  }
  // Shown modeless a moment ago: it comes back modal.
  About.hide();
  About.exec();
}

std::string TForm_Main::AskFolder(const std::string& Title) {
  return MenuDialogs.AskFolder ? MenuDialogs.AskFolder(Title) : BrowseForFolder(Title);
}

void TForm_Main::SetupMenus() {
  if (MI_Load != nullptr)
    return;
  IExceptionReporter& Reporter = Globals.Reporter;
  const auto Guarded = [this, &Reporter](void (TForm_Main::*Handler)()) {
    return [this, &Reporter, Handler] {
      RunGuarded(Reporter, [this, Handler] { (this->*Handler)(); });
    };
  };
  // Items with their keys, which work wherever the window has the focus.
  const auto Add = [&](QMenu* Menu, const char* Name, const char* Caption,
                       void (TForm_Main::*Handler)(), const QKeySequence& Key = {}) {
    auto* Item = new QAction(Caption, Menu);
    Item->setObjectName(Name);
    if (!Key.isEmpty())
      Item->setShortcut(Key);
    connect(Item, &QAction::triggered, this, Guarded(Handler));
    Menu->addAction(Item);
    return Item;
  };

  // Mnemonics: Alt and the marked letter opens a menu of the bar, the letter alone chooses an
  // item of an open menu; none is used twice in one menu. Options takes "t", as the window's
  // "&Options" button has "O" already.
  MainMenu_File->setTitle("&File");
  MainMenu_Options->setTitle("Op&tions");
  MainMenu_Presets->setTitle("&Presets");
  MainMenu_Help->setTitle("&Help");

  QMenu* File = MainMenu_File;
  Add(File, "MI_NewProject", "&New Project", &TForm_Main::NewProject, Qt::CTRL | Qt::Key_N);
  File->addSeparator();
  Add(File, "MI_AddEvent", "Add &Event", &TForm_Main::AddNewEvent, Qt::Key_F2);
  Add(File, "MI_AddAction", "Add &Action", &TForm_Main::AddNewAction, Qt::Key_F3);
  File->addSeparator();
  Add(File, "MI_Exit", "E&xit", &TForm_Main::MI_ExitClick, Qt::ALT | Qt::Key_F4);

  QMenu* Options = MainMenu_Options;
  Add(Options, "MI_Settings", "&Settings", &TForm_Main::MI_SettingsClick, Qt::Key_F4);
  Options->addSeparator();
  Add(Options, "MI_General", "&General", &TForm_Main::MI_GeneralClick);
  Add(Options, "MI_Advanced", "A&dvanced", &TForm_Main::MI_AdvancedClick);
  Add(Options, "MI_WebInterface", "&Web Interface", &TForm_Main::MI_WebInterfaceClick);
  Add(Options, "MI_Protection", "&Protection", &TForm_Main::MI_ProtectionClick);
  Options->addSeparator();
  Add(Options, "MI_CreateLinksToActions", "Create Links to A&ctions",
      &TForm_Main::MI_CreateLinksToActionsClick);
  Add(Options, "MI_CreateLinksToPresets", "Create Links to P&resets",
      &TForm_Main::MI_CreateLinksToPresetsClick);
  Add(Options, "MI_OpenWebInterface", "&Open Web Interface", &TForm_Main::MI_OpenWebInterfaceClick);

  QMenu* Presets = MainMenu_Presets;
  MI_Load = Presets->addMenu("&Load");
  MI_Load->setObjectName("MI_Load");
  MI_Load->menuAction()->setObjectName("MI_LoadItem");
  Add(Presets, "MI_SaveAs", "Save &As", &TForm_Main::MI_SaveAsClick, Qt::CTRL | Qt::Key_S);
  Presets->addSeparator();
  MI_Browse = Add(Presets, "MI_Browse", "&Browse", &TForm_Main::MI_BrowseClick);
  Add(Presets, "MI_Rescan", "&Rescan", &TForm_Main::MI_RescanClick);

  QMenu* Help = MainMenu_Help;
  Add(Help, "MI_Help", "&Help (online)", &TForm_Main::MI_HelpClick, Qt::Key_F1);
  MI_Forum = Add(Help, "MI_Forum", "&Forum (online)", &TForm_Main::MI_ForumClick);
  MI_Donate = Add(Help, "MI_Donate", "&Donate (online)", &TForm_Main::MI_DonateClick);
  ShowMakerAddresses(BuildMakerAddresses());
  Help->addSeparator();
  Add(Help, "MI_History", "&Version History", &TForm_Main::MI_HistoryClick);
  Add(Help, "MI_About", "&About", &TForm_Main::MI_AboutClick, Qt::SHIFT | Qt::Key_F1);

  QMenu* Tray = PM_Tray;
  MenuItem_Start = Add(Tray, "MenuItem_Start", "&Start", &TForm_Main::MenuItem_StartClick);
  MenuItem_Stop = Add(Tray, "MenuItem_Stop", "S&top", &TForm_Main::MenuItem_StopClick);
  MI_Now = Add(Tray, "MI_Now", "&Now", &TForm_Main::MI_NowClick);
  MenuItem_Actions = Tray->addMenu("&Actions");
  MenuItem_Actions->setObjectName("MenuItem_Actions");
  Tray->addSeparator();
  Add(Tray, "MenuItem_Options", "&Options...", &TForm_Main::MenuItem_OptionsClick);
  Add(Tray, "MenuItem_About", "A&bout...", &TForm_Main::MenuItem_AboutClick);
  Tray->addSeparator();
  Add(Tray, "MenuItem_RestoreHide", "&Restore/Hide", &TForm_Main::MenuItem_RestoreHideClick);
  Add(Tray, "MenuItem_Exit", "E&xit", &TForm_Main::MenuItem_ExitClick);

  // Made after the Items dialog, as the program's windows are made in that order.
  Form_Options = new TForm_Options(std::make_unique<TMainOptionsHost>(Globals), Reporter, this);
  Form_About = new TForm_About(Globals.Loop, Reporter, this);
  Form_About->CenterForm = [this](QWidget& Form) { CenterForm(Form); };

  connect(BB_Options, &QPushButton::clicked, this, Guarded(&TForm_Main::BB_OptionsClick));
  connect(SB_LogicHelp, &QToolButton::clicked, this, Guarded(&TForm_Main::SB_LogicHelpClick));

  // The tray's Start and Stop follow the running state from the first.
  SetIdleButtons(!Globals.Planner->IsRunning());
}

// -------------------------------------------------------------------------------------------
// The two submenus

void TForm_Main::RebuildPresetsMenu() {
  SetupMenus();
  // An item may be rebuilt away from inside its own handler: it goes once that has returned.
  for (QAction* Item : MI_Load->actions()) {
    MI_Load->removeAction(Item);
    Item->deleteLater();
  }
  const TStringsArray Names = Presets().ListPresets(false);
  MI_Load->menuAction()->setEnabled(!Names.empty());
  MI_Browse->setEnabled(!Names.empty());
  IExceptionReporter& Reporter = Globals.Reporter;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    auto* Item = new QAction(MenuCaption(Names[I]), MI_Load);
    SetItemName(Item, Names[I]);
    if (I < 9)
      Item->setShortcut(
          QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(I))));
    connect(Item, &QAction::triggered, this, [this, &Reporter, Item] {
      RunGuarded(Reporter, [this, Item] { PresetMenuItemClick(Item); });
    });
    MI_Load->addAction(Item);
  }
}

void TForm_Main::PresetMenuItemClick(QAction* Item) {
  if (Item == nullptr)
    return;
  if (Globals.Planner->IsRunning()) {
    ShowBox(TMenuBoxKind::Warning, SCannotLoadWhileRunning);
    return;
  }
  // The name the item was made for: its caption has its "&" doubled to show it.
  Presets().LoadPreset(ItemName(Item));
}

void TForm_Main::RebuildActionsMenu() {
  SetupMenus();
  for (QAction* Item : MenuItem_Actions->actions()) {
    MenuItem_Actions->removeAction(Item);
    Item->deleteLater();
  }
  IExceptionReporter& Reporter = Globals.Reporter;
  for (const auto& Type : Globals.ActionTypes) {
    if (!Type->CanRunDirectly)
      continue;
    auto* Item = new QAction(MenuCaption(Type->Caption), MenuItem_Actions);
    SetItemName(Item, Type->Caption);
    connect(Item, &QAction::triggered, this, [this, &Reporter, Item] {
      RunGuarded(Reporter, [this, Item] { ActionMenuItemClick(Item); });
    });
    MenuItem_Actions->addAction(Item);
  }
}

void TForm_Main::ActionMenuItemClick(QAction* Item) {
  if (Item == nullptr)
    return;
  // At once, whatever the planner does, also while an action's window is open.
  RunActionByCaption(ItemName(Item));
}

// -------------------------------------------------------------------------------------------
// Presets

void TForm_Main::MI_SaveAsClick() {
  std::string Name = Presets().CurrentPreset();
  bool Ok = false;
  if (MenuDialogs.AskPresetName) {
    Ok = MenuDialogs.AskPresetName(Name);
  } else {
    const QString Typed = QInputDialog::getText(this, SSavePresetTitle, SSavePresetPrompt,
                                                QLineEdit::Normal, FromUtf8(Name), &Ok);
    Name = Typed.toStdString();
  }
  if (!Ok)
    return;
  // The menu shows what is on disk whatever became of the save.
  struct TRebuild {
    TForm_Main& Form;
    ~TRebuild() {
      RunGuarded(Form.Globals.Reporter, [this] { Form.RebuildPresetsMenu(); });
    }
  } Rebuild{*this};
  Presets().SavePreset(Name);
}

void TForm_Main::MI_RescanClick() {
  RebuildPresetsMenu();
}

void TForm_Main::MI_BrowseClick() {
  OpenDir(Globals.PresetsDir);
}

// -------------------------------------------------------------------------------------------
// Shortcut files

void TForm_Main::CreateActionLinks(const std::string& Folder) {
  const std::string Dir = LinkFolder(Folder);
  const std::string Program = GetProgramFileName();
  for (const auto& Type : Globals.ActionTypes) {
    if (!Type->CanRunDirectly || !FitsInShortcut(Type->Caption))
      continue;
    // Each one's outcome is its own: a failed file does not stop the rest.
    CreateShellLink(Dir + Type->Caption + LinkExtension, Program, Type->Caption, "",
                    {"/action", Type->Caption}, LinkIconName, 0);
  }
}

void TForm_Main::CreatePresetLinks(const std::string& Folder) {
  const std::string Dir = LinkFolder(Folder);
  const std::string Program = GetProgramFileName();
  for (const std::string& Name : Presets().ListPresets(false)) {
    if (!FitsInShortcut(Name))
      continue;
    CreateShellLink(Dir + Name + LinkExtension, Program, Name, "", {"/preset", Name}, LinkIconName,
                    0);
  }
}

void TForm_Main::MI_CreateLinksToActionsClick() {
  const std::string Folder = AskFolder(SPlaceActionLinks);
  if (!IsFolder(Folder))
    return;
  CreateActionLinks(Folder);
  OpenDir(Folder);
}

void TForm_Main::MI_CreateLinksToPresetsClick() {
  const std::string Folder = AskFolder(SPlacePresetLinks);
  if (!IsFolder(Folder))
    return;
  CreatePresetLinks(Folder);
  OpenDir(Folder);
}

// -------------------------------------------------------------------------------------------
// Addresses and files

void TForm_Main::MI_OpenWebInterfaceClick() {
  if (!WebInterfaceEnabled) {
    ShowBox(TMenuBoxKind::Information, SWebInterfaceDisabled);
    return;
  }
  const std::string Address = "http://" + WebInterfaceIP + ":" + std::to_string(WebInterfacePort);
  if (!IsPlainWebAddress(Address, WebInterfaceIP, WebInterfacePort)) {
    ShowBox(TMenuBoxKind::Warning,
            ShellOpenWarningText(Address, {SHELL_FILE_NOT_FOUND, "Not a valid address"}));
    return;
  }
  OpenWithWarning(Address);
}

void TForm_Main::ShowMakerAddresses(const TMakerAddresses& Addresses) {
  Maker = Addresses;
  MI_Forum->setVisible(!Maker.Forum.empty());
  MI_Donate->setVisible(!Maker.Donate.empty());
}

void TForm_Main::MI_HelpClick() {
  OpenWithWarning(FindProgramDataFile(HelpFileName));
}

void TForm_Main::MI_ForumClick() {
  if (!Maker.Forum.empty())
    OpenWithWarning(Maker.Forum);
}

void TForm_Main::MI_DonateClick() {
  if (!Maker.Donate.empty())
    OpenWithWarning(Maker.Donate);
}

void TForm_Main::MI_HistoryClick() {
  OpenWithWarning(FindProgramDataFile(HistoryFileName));
}

// -------------------------------------------------------------------------------------------
// Dialogs

void TForm_Main::ShowOptions() {
  const bool AtBottomRight = !isVisible();
  OptionsDialog(-1, AtBottomRight);
}

void TForm_Main::MI_SettingsClick() {
  OptionsDialog(-1, false);
}

void TForm_Main::MI_GeneralClick() {
  OptionsDialog(0, false);
}

void TForm_Main::MI_AdvancedClick() {
  OptionsDialog(1, false);
}

void TForm_Main::MI_WebInterfaceClick() {
  OptionsDialog(2, false);
}

void TForm_Main::MI_ProtectionClick() {
  OptionsDialog(3, false);
}

void TForm_Main::MI_AboutClick() {
  AboutDialog(false);
}

void TForm_Main::MenuItem_OptionsClick() {
  ShowOptions();
}

void TForm_Main::MenuItem_AboutClick() {
  AboutDialog(true);
}

void TForm_Main::BB_OptionsClick() {
  ShowOptions();
}

void TForm_Main::SB_LogicHelpClick() {
  ShowBox(TMenuBoxKind::Information, SLogicHelp);
}

// -------------------------------------------------------------------------------------------
// The window

void TForm_Main::MenuItem_RestoreHideClick() {
  ToggleVisible();
}

void TForm_Main::MI_ExitClick() {
  ExitProgram();
}

void TForm_Main::MenuItem_ExitClick() {
  ExitProgram();
}
