#pragma once

#include <QMainWindow>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/MakerAddresses.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyPlanner.h"
#include "platform/MessageLoop.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class TKorvaneGlobals;
class TShowRequestListener;
class TSleepWatcher;

// Asks for the protection password: true for OK, with the typed text in Password.
using TPasswordPrompt = std::function<bool(std::string& Password)>;

// The main window. It holds the project (the logic and the two lists, nothing else holds it),
// runs the program's start-up sequence and saves the state on every way out. Its controls,
// handlers and state are its own; other units reach it through the few operations below, and
// tests through its controls (found by object name), its menus and TTestAccess. One class, its
// members defined by topic in several files:
//   MainForm.cpp         start-up, shutdown and window state
//   MainFormLists.cpp    the project lists and the item commands
//   MainFormRunning.cpp  running state, status, planner reports and posted messages
//   MainFormMenus.cpp    main menu, tray menu, the presets and actions submenus
// GUI thread only.
class TForm_Main : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and its controls; Initialize runs the start-up sequence.
  explicit TForm_Main(TKorvaneGlobals& Globals);
  // Saves the state unless that has happened or must not happen.
  ~TForm_Main() override;

  // The program's objects the window works on; the late command line posts through them.
  TKorvaneGlobals& Globals;
  // The window's handle for posted messages (the web, the tray, the late command line):
  // WM_STARTPLANNER, WM_RUNACTION, WM_RUNPRESET, WM_TRAYICON, WM_CLOSE. Released first when the
  // window goes, so later posts are dropped.
  HWND Handle() const { return FHandle; }

  // --- The program's life (main, the termination signals) ---

  // The start-up sequence. An error in a step is reported and ends the sequence there; the
  // window then runs as it is.
  void Initialize();
  // True when the process is to end without entering the message loop: a second instance or
  // a way out during start-up (nothing is saved then), or a way out taken in a box of the late
  // command line (the window's destruction saves).
  bool ExitRequested() const;
  // Between the start-up sequence and the message loop (the late command line): a way out
  // taken in a box shown meanwhile only ends that box's loop and sets ExitRequested; the caller
  // then ends the program without the message loop, and the state is saved once, at that end.
  void BeginLateStart();
  // Shows the window as the start-up sequence decided; called as the message loop starts.
  void ShowMainForm();
  // A termination signal or the session manager's end: the program's way out, without any
  // modal box; during start-up the program ends without saving.
  void TerminationRequested();
  // The protection prompt (the start-up sequence already asks); none counts as Cancel.
  TPasswordPrompt AskPasswordPrompt;

  // --- The project, as the presets and the late command line reach it ---

  TKvLogic GetLogic() const;
  // Raises "Unknown logic selected: %d" for a number no entry carries; nothing changes then.
  void SetLogic(TKvLogic Logic);
  // New clones of the rows in list order (rows of no known type left out); the caller owns them.
  void GetEvents(TKvEvents& Events) const;
  void GetActions(TKvActions& Actions) const;
  // Replace every row; only texts are copied, the objects stay the caller's.
  void SetEvents(const TKvEvents& Events);
  void SetActions(const TKvActions& Actions);
  // The same six operations for the presets.
  class IKvProjectHost& ProjectHost();
  // Loading and saving presets of this window's project.
  class TKvPresets& Presets();

  // --- For the dialogs (Options, Items, About) ---

  // The middle of the window, where dialogs are centred.
  QPoint GetCenter() const;
  // Centres a dialog over the main window, kept off the screen's top and left edges.
  void CenterForm(QWidget& Form) const;
  // The lists' font: the window's, or two points larger.
  void ApplyTablesFontSize(bool Increase);

  // What tests do that no control, key or menu item reaches; defined by the test kit.
  struct TTestAccess;

 protected:
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // ===========================================================================================
  // Start-up, shutdown and window state (MainForm.cpp)
  // ===========================================================================================

  // Where the window is in its life. It only moves down this list, but for the late start,
  // which ends in Running again once the message loop starts.
  enum class TLifeStage : std::uint8_t {
    // Initialize has not returned: a way out ends the program without saving (the project may
    // not be loaded yet).
    Starting,
    // The start-up sequence is over: a way out saves the state and ends the message loop.
    Running,
    // From BeginLateStart until ShowMainForm: only a box's loop runs, so a way out ends that
    // loop and moves on to Leaving.
    LateStart,
    // A way out was taken before the message loop: the program ends without it, and the state
    // is saved when the window goes.
    Leaving,
    // The state has been saved; nothing is saved again.
    Saved,
    // The program ends without saving anything: a second instance, or the end came during
    // start-up.
    Abandoned,
  };

  void CreateControls();
  // The window at the size its controls were designed for; the minimum size later.
  void ApplyDesignSize();
  void RunStartupSequence();
  void WndProc(TMessage& Message);

  // Stores the geometry, saves the "[default]" preset and the settings; once.
  void SaveState();
  // The three parts of saving, each on its own: a failure in one does not stop the next.
  void SaveStateParts();
  void SetQuietReports(bool Quiet);
  // True once any way out has begun.
  bool IsClosing() const;
  // The way out once the decision to end is taken: no further action of a run executes.
  void BeginClosing();
  // The end without saving: a second instance, or a way out during start-up.
  void Abandon();
  // Every way out that the program or the user asks for (File Exit, tray Exit, an action that
  // exits, the web's close, a termination signal): saves the state once, as its stage allows,
  // and ends the message loop with code 0.
  void ExitProgram();
  // The title-bar close: hides the window when MinimizeOnCloseClick is set, else ends the
  // program. True when the window may close.
  bool UserCloseRequest();
  // The session manager asks for the state to be saved, and may cancel its end afterwards.
  void SessionCommitData();
  // Another instance asks this one to show itself.
  void AppMessage();
  // The machine is about to sleep (true) or has woken up (false).
  void PowerBroadcast(bool Sleeping);

  // True when the user may see the main window or the tray menu.
  bool CheckProtection();

  void RestorePositions();
  void StorePositions();
  // Places the lists, their button rows and the hint panels for the current size.
  void FormResize();
  // True hides the window; false shows it and brings it to the front.
  void ShowHideForm(bool Hide);
  void ToggleVisible();
  void HideAddEventPanel();
  void HideAddActionPanel();
  void FillLogicList();
  void SetStayOnTop(bool OnTop);

  HWND FHandle = 0;
  TLifeStage FStage = TLifeStage::Starting;
  // The start-up sequence's decision whether the window shows when the message loop starts.
  // Not a stage: a shown start and a hidden one go through the same stages, and the decision
  // is taken in the middle of Starting and used at the end of LateStart.
  bool FShowAtStart = false;
  // Monitoring was stopped for a sleep and starts again at the wake-up.
  bool FResumePlanner = false;
  // The protection prompt is open: a second check meanwhile is refused.
  bool FAskingPassword = false;
  std::unique_ptr<TShowRequestListener> FInstanceListener;
  std::unique_ptr<TSleepWatcher> FSleepWatcher;
  // The two tray images, idle at index 0 and active at index 1.
  TTrayImages ImageList_TrayIcons;

  // ===========================================================================================
  // Project lists and item commands (MainFormLists.cpp)
  // ===========================================================================================

  QWidget* Panel_EventsCtrls = nullptr;
  QToolButton* SB_EventAdd = nullptr;
  QToolButton* SB_EventRemove = nullptr;
  QToolButton* SB_EventUp = nullptr;
  QToolButton* SB_EventDown = nullptr;
  QToolButton* SB_LogicHelp = nullptr;
  QComboBox* CB_Logic = nullptr;
  QTreeWidget* LV_Events = nullptr;
  QWidget* Panel_ActionsCtrls = nullptr;
  QToolButton* SB_ActionAdd = nullptr;
  QToolButton* SB_ActionRemove = nullptr;
  QToolButton* SB_ActionUp = nullptr;
  QToolButton* SB_ActionDown = nullptr;
  QTreeWidget* LV_Actions = nullptr;
  QLabel* Panel_AddEvent = nullptr;
  QLabel* Panel_AddAction = nullptr;
  QMenu* PM_Events = nullptr;
  QMenu* PM_Actions = nullptr;

  // The context menus' items; their keys work while their list has the focus.
  QAction* MI_EventsAddNew = nullptr;
  QAction* MI_EventsEdit = nullptr;
  QAction* MI_EventsRemove = nullptr;
  QAction* MI_EventsRemoveAll = nullptr;
  QAction* MI_EventsMoveUp = nullptr;
  QAction* MI_EventsMoveDown = nullptr;
  QAction* MI_ActionsAddNew = nullptr;
  QAction* MI_ActionsEdit = nullptr;
  QAction* MI_ActionsRemove = nullptr;
  QAction* MI_ActionsRemoveAll = nullptr;
  QAction* MI_ActionsMoveUp = nullptr;
  QAction* MI_ActionsMoveDown = nullptr;
  // The Items dialog; a child of this window, made by SetupProjectLists.
  class TForm_Items* Form_Items = nullptr;

  // Gives the list controls their commands: menus and keys, buttons, mouse handling, and makes
  // the Items dialog. Runs once, after the controls exist; later calls do nothing.
  void SetupProjectLists();
  // False takes the lists' context menus and their keys away (while the planner runs).
  void SetListMenusAvailable(bool Available);
  // The "[default]" preset into the lists at start-up, and the lists into it at exit.
  void LoadDefaultPreset();
  void SaveDefaultPreset();

  // A row from the item's texts: appended for a negative Index or one past the end, else
  // inserted there. The row's index; -1 and nothing done for no item.
  int AddEventItem(const TKvEventObject* Event, int Index);
  int AddActionItem(const TKvActionObject* Action, int Index);
  // The registry's prototype of the row's type with the row's settings loaded into it; none
  // for an index outside the list or a caption of no type. The registry keeps the object.
  TKvEventObject* GetEventItem(int Index) const;
  TKvActionObject* GetActionItem(int Index) const;
  void DeleteEventItem(int Index);
  void DeleteActionItem(int Index);
  void RemoveSelectedEvent();
  void RemoveSelectedAction();
  void AddNewEvent();
  void AddNewAction();
  void EditSelectedEvent();
  void EditSelectedAction();
  void MoveEventUp();
  void MoveEventDown();
  void MoveActionUp();
  void MoveActionDown();
  // Stops the planner and empties both lists; the logic and the preset name stay.
  void NewProject();

  void LV_EventsClick();
  void LV_ActionsClick();
  void LV_EventsDblClick();
  void LV_ActionsDblClick();
  void PM_EventsPopup();
  void PM_ActionsPopup();

  // Counts replacements of the lists as a whole: an edit whose project has been replaced while
  // its dialog was open is dropped.
  std::uint64_t FProjectGeneration = 0;
  // Rows are known by a number of their own, which survives moves.
  std::uint64_t FLastRowId = 0;
  // shared_ptr: destroyed where their types are not known.
  std::shared_ptr<class IKvProjectHost> FProjectHost;
  std::shared_ptr<class IKvPresetPrompts> FPresetPrompts;
  std::shared_ptr<class TKvPresets> FPresets;

  // ===========================================================================================
  // Running state, status and planner reports (MainFormRunning.cpp)
  // ===========================================================================================

  QWidget* Panel_Buttons = nullptr;
  QPushButton* BB_Start = nullptr;
  QPushButton* BB_Stop = nullptr;
  QPushButton* BB_Options = nullptr;
  QPushButton* BB_Now = nullptr;
  QStatusBar* StatusBar = nullptr;
  // The status text: a permanent part of the status bar, so menu tips do not clear it.
  QLabel* Label_Status = nullptr;
  // 1000 ms, on exactly while the planner runs.
  QTimer* Timer_Status = nullptr;
  // The tray menu's Start, Stop and Now; made with the tray menu, none until then.
  QAction* MenuItem_Start = nullptr;
  QAction* MenuItem_Stop = nullptr;
  QAction* MI_Now = nullptr;

  // Once, right after the controls exist: the buttons' handlers, the status text, the queue
  // of posted requests.
  void InitRunningState();
  void SetRunningState(bool Running);
  void SetIdleButtons(bool Idle);
  void SetStatus(const std::string& Text, const std::string& Hint);
  // The status bar, the tooltip and the event rows' status while the planner runs.
  void UpdateStatus();
  // UpdateStatus for what can be seen: the window's texts, the tooltip, or both.
  void RefreshStatus(bool WindowShown, bool TipShown);
  void Timer_StatusTimer();

  void BB_StartClick();
  void BB_StopClick();
  void BB_NowClick();
  void MenuItem_StartClick();
  void MenuItem_StopClick();
  void MI_NowClick();

  void PlannerPrepare();
  void PlannerStarted();
  void PlannerStopped();
  void PlannerFinished();
  void PlannerExit();
  void PlannerMessage(TKvMessageKind Kind, const std::string& Text);
  // The planner's boxes; none shows a message box of the kind, titled "Korvane".
  std::function<void(TKvMessageKind Kind, const std::string& Text)> PlannerMessageBox;

  void WMStartPlanner(TMessage& Message);
  void WMRunAction(TMessage& Message);
  void WMRunPreset(TMessage& Message);
  void WMTrayIcon(TMessage& Message);
  // A new action of the type with this caption, with its default settings, when the type may
  // run directly: at once, whatever the planner or another action is doing (the tray's Actions).
  void RunActionByCaption(const std::string& Caption);
  // Posted requests (an action, a preset, a start) waiting for what runs to return: all of
  // them, and the actions among them.
  std::size_t QueuedRequestCount() const;
  std::size_t QueuedActionCount() const;
  // True while a posted request may not run: an action executes, a modal window or a planner
  // report is open, or the Items dialog edits the project.
  bool RequestsMustWait() const;
  // Runs the waiting requests in order, unless they must wait.
  void RunQueuedRequests();

  std::string FStatusText;
  // A refresh left out the window's texts (hidden) or the tooltip (icon not shown as well);
  // they are brought up to date when the window or the icon shows.
  bool FWindowStatusStale = false;
  bool FTipStale = false;
  // The waiting requests and planner reports, and the hidden window that retries them.
  struct TRunningQueue;
  enum class TRequestKind : std::uint8_t { Action, Preset, StartPlanner };
  void QueueRequest(TRequestKind Kind, std::string Text);
  // Stops the planner, loads the preset of a bare name and starts the planner.
  void RunPreset(const std::string& Name);
  std::unique_ptr<TRunningQueue, void (*)(TRunningQueue*)> FRunningQueue{nullptr, nullptr};
  // The web server at start-up, when it is enabled.
  void StartWebServer();

  // ===========================================================================================
  // Menus (MainFormMenus.cpp)
  // ===========================================================================================

  QMenu* MainMenu_File = nullptr;
  QMenu* MainMenu_Options = nullptr;
  QMenu* MainMenu_Presets = nullptr;
  QMenu* MainMenu_Help = nullptr;
  QMenu* PM_Tray = nullptr;
  // The presets to load (under Presets) and the actions to run (in the tray menu).
  QMenu* MI_Load = nullptr;
  QAction* MI_Browse = nullptr;
  QAction* MI_Forum = nullptr;
  QAction* MI_Donate = nullptr;
  QMenu* MenuItem_Actions = nullptr;
  // The Options and About dialogs; children of this window, made once by SetupMenus and reused
  // for every showing.
  class TForm_Options* Form_Options = nullptr;
  class TForm_About* Form_About = nullptr;
  TMakerAddresses Maker;

  // Once, right after the controls exist: the menus' items and the buttons they share.
  void SetupMenus();
  // One item per preset but "[default]", in list order, the first nine on Ctrl+1 to Ctrl+9;
  // Load and Browse only while there is one.
  void RebuildPresetsMenu();
  // One item per action type that may run directly, in registry order.
  void RebuildActionsMenu();
  // An item of the two submenus; it carries its preset's name or its type's caption.
  void PresetMenuItemClick(QAction* Item);
  void ActionMenuItemClick(QAction* Item);
  // Shortcut files in Folder that start the program with "/action" and the caption of each
  // action type that may run directly, or "/preset" and each preset's name.
  void CreateActionLinks(const std::string& Folder);
  void CreatePresetLinks(const std::string& Folder);
  // Modal over this window when it shows, else at the bottom right of the work area.
  void ShowOptions();

  void MI_SaveAsClick();
  void MI_RescanClick();
  void MI_BrowseClick();
  void MI_CreateLinksToActionsClick();
  void MI_CreateLinksToPresetsClick();
  void MI_OpenWebInterfaceClick();
  void MI_SettingsClick();
  void MI_GeneralClick();
  void MI_AdvancedClick();
  void MI_WebInterfaceClick();
  void MI_ProtectionClick();
  // Shows the Forum and Donate items only when the build names their addresses.
  void ShowMakerAddresses(const TMakerAddresses& Addresses);
  void MI_HelpClick();
  void MI_ForumClick();
  void MI_DonateClick();
  void MI_HistoryClick();
  void MI_AboutClick();
  void MI_ExitClick();
  void MenuItem_OptionsClick();
  void MenuItem_AboutClick();
  void MenuItem_RestoreHideClick();
  void MenuItem_ExitClick();
  void BB_OptionsClick();
  void SB_LogicHelpClick();

  // What the menus ask of the user and the desktop. Each one left empty is the real thing;
  // tests replace them.
  enum class TMenuBoxKind { Warning, Information };
  struct TMenuDialogs {
    // The one-line input box of Save As; Name comes in as the proposal. False for Cancel.
    std::function<bool(std::string& Name)> AskPresetName;
    // The folder picker; empty for Cancel.
    std::function<std::string(const std::string& Title)> AskFolder;
    // Opens a file or address, warning when that fails.
    std::function<bool(const std::string& FileName)> OpenWithWarning;
    std::function<bool(const std::string& Dir)> OpenFolder;
    // A box with an OK button, titled "Korvane"; lone CRs break lines.
    std::function<void(TMenuBoxKind Kind, const std::string& Text)> MessageBox;
    // The Options dialog on Page (0 to 3; -1 keeps the one shown last): modal over this
    // window, or when AtBottomRight at the bottom right of the work area.
    std::function<void(int Page, bool AtBottomRight)> Options;
    // The About dialog, modal or not.
    std::function<void(bool Modal)> About;
  } MenuDialogs;

  // The menus' use of MenuDialogs, or the real thing.
  void ShowBox(TMenuBoxKind Kind, const std::string& Text);
  void OpenWithWarning(const std::string& FileName);
  void OpenDir(const std::string& Dir);
  std::string AskFolder(const std::string& Title);
  // The Options dialog on Page (-1 keeps the page shown last): modal, centred over the main
  // window, or next to the tray in the work area's bottom right corner.
  void OptionsDialog(int Page, bool AtBottomRight);
  void AboutDialog(bool Modal);
};
