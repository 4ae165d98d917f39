// The main window: start-up sequence, single instance, visibility and protection, geometry,
// stay-on-top, list fonts, suspend and resume, and the saving of state on every way out.

#include "desktop/mainwindow/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/ErrorBox.h"
#include "platform/SingleInstance.h"
#include "platform/SleepWatcher.h"
#include "platform/TerminationSignals.h"
#include "system/MyModulesNet.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesText.h"
#include "system/MyWindowMessages.h"

namespace {

// The design client area between menu bar and status bar.
constexpr int DesignClientWidth = 409;
constexpr int DesignClientHeight = 311;
// Design heights of the two list button rows and of the bottom button row; the lists' side
// margin.
constexpr int ControlsRowHeight = 28;
constexpr int ButtonsRowHeight = 36;
constexpr int ListMargin = 4;
// The lists' design column widths.
const std::vector<int> EventColumnWidths = {100, 150, 100};
const std::vector<int> ActionColumnWidths = {100, 250};

// A row of buttons is as high as its design or as its buttons need.
int RowHeight(const QWidget* Row, int Design) {
  return std::max(Design, Row->sizeHint().height());
}
constexpr int HintPanelHeight = 30;

// The client area tells the window of every resize, as the form's resize handler saw them.
class TClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (OnResize)
      OnResize();
  }
};

QToolButton* MakeFlatButton(QWidget* Parent, const char* Name, const char* Caption) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setText(Caption);
  Button->setAutoRaise(true);
  Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return Button;
}

QTreeWidget* MakeList(QWidget* Parent, const char* Name, const QStringList& Headers,
                      const std::vector<int>& DesignWidths) {
  auto* List = new QTreeWidget(Parent);
  List->setObjectName(Name);
  List->setRootIsDecorated(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows are one line each: a status that changes every second then costs no new row height,
  // which would shape every cell's text again.
  List->setUniformRowHeights(true);
  List->setColumnCount(static_cast<int>(Headers.size()));
  List->setHeaderLabels(Headers);
  List->header()->setSectionsClickable(false);
  List->header()->setSectionsMovable(false);
  // The last column takes the rest, its own width the least it keeps; narrow ones stay narrow.
  List->header()->setStretchLastSection(true);
  List->header()->setMinimumSectionSize(0);
  SetDesignColumnWidths(*List, DesignWidths);
  return List;
}

QLabel* MakeHintPanel(QTreeWidget* List, const char* Name, const char* Caption) {
  auto* Panel = new QLabel(Caption, List->viewport());
  Panel->setObjectName(Name);
  Panel->setAlignment(Qt::AlignCenter);
  QFont Face("Arial");
  Face.setPixelSize(19);
  Panel->setFont(Face);
  QPalette Colours = Panel->palette();
  Colours.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Panel->setPalette(Colours);
  Panel->setBackgroundRole(QPalette::Window);
  Panel->setAutoFillBackground(true);
  // One click handler on the list serves panel and list alike.
  Panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel->resize(List->viewport()->width(), HintPanelHeight);
  return Panel;
}

// The design widths at the list's font, then the stored ones over them.
void ApplyColumnWidths(QTreeWidget* List, const std::vector<int>& DesignWidths,
                       const std::string& Text) {
  SetDesignColumnWidths(*List, DesignWidths);
  if (Text.empty())
    return;
  const TIntegerArray Widths = TextToIntArray(Text);
  for (int I = 0; I < List->columnCount() && I < static_cast<int>(Widths.size()); ++I)
    SetListColumnWidth(*List, I, Widths[static_cast<std::size_t>(I)]);
}

std::string ColumnWidths(const QTreeWidget* List) {
  TIntegerArray Widths;
  for (int I = 0; I < List->columnCount(); ++I)
    Widths.push_back(ListColumnWidth(*List, I));
  return IntArrayToText(Widths);
}

void PlaceHintPanel(QTreeWidget* List, QLabel* Panel) {
  if (Panel->isHidden())
    return;
  const QWidget* Client = List->viewport();
  Panel->setGeometry(0, (Client->height() - Panel->height()) / 2 + 10, Client->width(),
                     Panel->height());
}

}  // namespace

TForm_Main::TForm_Main(TKorvaneGlobals& AGlobals) : QMainWindow(nullptr), Globals(AGlobals) {
  setObjectName("Form_Main");
  setWindowTitle("Korvane");
  ImageList_TrayIcons = {QIcon(":/tray-idle.png"), QIcon(":/tray-active.png")};
  FHandle = Globals.Loop.AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
  CreateControls();
  // The topics' own set-up, once the controls they work on exist.
  SetupProjectLists();
  InitRunningState();
  SetupMenus();
  ApplyDesignSize();

  // Application-wide: the session manager's end arrives as a Quit event to the application
  // object, and the hint panels follow their lists' client areas.
  qApp->installEventFilter(this);
  // Autorun starts the program; a restored session would start a second copy.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Manager) {
    Manager.setRestartHint(QSessionManager::RestartNever);
    RunGuarded(Globals.Reporter, [this] { SessionCommitData(); });
  });
  connect(qGuiApp, &QGuiApplication::saveStateRequest, this,
          [](QSessionManager& Manager) { Manager.setRestartHint(QSessionManager::RestartNever); });
  connect(qApp, &QCoreApplication::aboutToQuit, this,
          [this] { RunGuarded(Globals.Reporter, [this] { SaveState(); }); });
}

TForm_Main::~TForm_Main() {
  // Posts that arrive from now on (the web's threads, the tray) are dropped.
  Globals.Loop.DeallocateHWnd(FHandle);
  qApp->removeEventFilter(this);
  RunGuarded(Globals.Reporter, [this] { SaveState(); });
  Globals.TrayIcon->BeforeAdd = nullptr;
  FSleepWatcher.reset();
  FInstanceListener.reset();
  TKvPlanner& Planner = *Globals.Planner;
  Planner.OnPrepare = nullptr;
  Planner.OnStarted = nullptr;
  Planner.OnStopped = nullptr;
  Planner.OnFinished = nullptr;
  Planner.OnExit = nullptr;
  Planner.OnMessage = nullptr;
}

void TForm_Main::CreateControls() {
  auto* Client = new TClientArea(this);
  Client->setObjectName("ClientArea");
  setCentralWidget(Client);

  Panel_EventsCtrls = new QWidget(Client);
  Panel_EventsCtrls->setObjectName("Panel_EventsCtrls");
  SB_EventAdd = MakeFlatButton(Panel_EventsCtrls, "SB_EventAdd", "Add");
  SB_EventRemove = MakeFlatButton(Panel_EventsCtrls, "SB_EventRemove", "Remove");
  SB_EventUp = MakeFlatButton(Panel_EventsCtrls, "SB_EventUp", "Up");
  SB_EventDown = MakeFlatButton(Panel_EventsCtrls, "SB_EventDown", "Down");
  SB_LogicHelp = MakeFlatButton(Panel_EventsCtrls, "SB_LogicHelp", "?");
  CB_Logic = new QComboBox(Panel_EventsCtrls);
  CB_Logic->setObjectName("CB_Logic");
  CB_Logic->setEditable(false);
  auto* EventsRow = new QHBoxLayout(Panel_EventsCtrls);
  EventsRow->setContentsMargins(ListMargin, 2, ListMargin, 2);
  EventsRow->setSpacing(2);
  for (QWidget* W : {SB_EventAdd, SB_EventRemove, SB_EventUp, SB_EventDown})
    EventsRow->addWidget(W);
  EventsRow->addStretch(1);
  EventsRow->addWidget(SB_LogicHelp);
  EventsRow->addWidget(CB_Logic);

  LV_Events = MakeList(Client, "LV_Events", {"Event", "Details", "Status"}, EventColumnWidths);

  Panel_ActionsCtrls = new QWidget(Client);
  Panel_ActionsCtrls->setObjectName("Panel_ActionsCtrls");
  SB_ActionAdd = MakeFlatButton(Panel_ActionsCtrls, "SB_ActionAdd", "Add");
  SB_ActionRemove = MakeFlatButton(Panel_ActionsCtrls, "SB_ActionRemove", "Remove");
  SB_ActionUp = MakeFlatButton(Panel_ActionsCtrls, "SB_ActionUp", "Up");
  SB_ActionDown = MakeFlatButton(Panel_ActionsCtrls, "SB_ActionDown", "Down");
  auto* ActionsRow = new QHBoxLayout(Panel_ActionsCtrls);
  ActionsRow->setContentsMargins(ListMargin, 2, ListMargin, 2);
  ActionsRow->setSpacing(2);
  for (QWidget* W : {SB_ActionAdd, SB_ActionRemove, SB_ActionUp, SB_ActionDown})
    ActionsRow->addWidget(W);
  ActionsRow->addStretch(1);

  LV_Actions = MakeList(Client, "LV_Actions", {"Action", "Details"}, ActionColumnWidths);

  Panel_AddEvent = MakeHintPanel(LV_Events, "Panel_AddEvent", "Click here to add event");
  Panel_AddAction = MakeHintPanel(LV_Actions, "Panel_AddAction", "Click here to add action");

  Panel_Buttons = new QWidget(Client);
  Panel_Buttons->setObjectName("Panel_Buttons");
  BB_Start = new QPushButton("&Start", Panel_Buttons);
  BB_Start->setObjectName("BB_Start");
  BB_Stop = new QPushButton("&Stop", Panel_Buttons);
  BB_Stop->setObjectName("BB_Stop");
  BB_Stop->hide();  // Start and Stop share one place; one shows at a time
  BB_Options = new QPushButton("&Options", Panel_Buttons);
  BB_Options->setObjectName("BB_Options");
  BB_Now = new QPushButton("&Now", Panel_Buttons);
  BB_Now->setObjectName("BB_Now");
  auto* ButtonsRow = new QHBoxLayout(Panel_Buttons);
  ButtonsRow->setContentsMargins(ListMargin, 4, ListMargin, 4);
  for (QWidget* W : {BB_Start, BB_Stop, BB_Options, BB_Now})
    ButtonsRow->addWidget(W);
  ButtonsRow->addStretch(1);

  StatusBar = statusBar();
  StatusBar->setObjectName("StatusBar");

  Timer_Status = new QTimer(this);
  Timer_Status->setObjectName("Timer_Status");
  Timer_Status->setInterval(1000);
  connect(Timer_Status, &QTimer::timeout, this,
          [this] { RunGuarded(Globals.Reporter, [this] { Timer_StatusTimer(); }); });

  MainMenu_File = menuBar()->addMenu("File");
  MainMenu_File->setObjectName("MainMenu_File");
  MainMenu_Options = menuBar()->addMenu("Options");
  MainMenu_Options->setObjectName("MainMenu_Options");
  MainMenu_Presets = menuBar()->addMenu("Presets");
  MainMenu_Presets->setObjectName("MainMenu_Presets");
  MainMenu_Help = menuBar()->addMenu("Help");
  MainMenu_Help->setObjectName("MainMenu_Help");
  PM_Tray = new QMenu(this);
  PM_Tray->setObjectName("PM_Tray");
  PM_Events = new QMenu(this);
  PM_Events->setObjectName("PM_Events");
  PM_Actions = new QMenu(this);
  PM_Actions->setObjectName("PM_Actions");

  Client->OnResize = [this] { FormResize(); };
}

void TForm_Main::ApplyDesignSize() {
  // The client area between menu bar and status bar, wide enough for the button rows and high
  // enough for the lists' design height beside rows that a larger font makes higher.
  int Width = DesignClientWidth;
  for (const QWidget* Row : {Panel_EventsCtrls, Panel_ActionsCtrls, Panel_Buttons})
    Width = std::max(Width, Row->sizeHint().width());
  const int Height = DesignClientHeight +
                     2 * (RowHeight(Panel_EventsCtrls, ControlsRowHeight) - ControlsRowHeight) +
                     RowHeight(Panel_Buttons, ButtonsRowHeight) - ButtonsRowHeight;
  resize(Width, menuBar()->sizeHint().height() + Height + StatusBar->sizeHint().height());
  centralWidget()->resize(Width, Height);
  FormResize();
}

// -------------------------------------------------------------------------------------------
// Start-up

void TForm_Main::Initialize() {
  RunGuarded(Globals.Reporter, [this] { RunStartupSequence(); });
  // A signal whose call has not run yet came during start-up as well.
  if (!ExitRequested() && TerminationSignalCount() > 0)
    Abandon();
  if (FStage == TLifeStage::Starting)
    FStage = TLifeStage::Running;
}

void TForm_Main::RunStartupSequence() {
  FResumePlanner = false;
  FAskingPassword = false;

  LoadSettings();

  // One instance: the second one asks the first to show itself and ends, writing nothing.
  if (IsInstanceRunning(WM_SHOWINSTANCE_NAME) && AppOnlyOneInstance) {
    RequestShowInstances(WM_SHOWINSTANCE_NAME);
    // Nothing runs yet that the way out would have to stop.
    FStage = TLifeStage::Abandoned;
    return;
  }
  FInstanceListener = std::make_unique<TShowRequestListener>(
      WM_SHOWINSTANCE_NAME, [this] { RunGuarded(Globals.Reporter, [this] { AppMessage(); }); });
  if (!FInstanceListener->Listening())
    std::fprintf(stderr, "Korvane: no show requests from other instances: %s\n",
                 FInstanceListener->Error().c_str());
  FSleepWatcher = std::make_unique<TSleepWatcher>([this](bool Sleeping) {
    RunGuarded(Globals.Reporter, [this, Sleeping] { PowerBroadcast(Sleeping); });
  });

  bool Show = !(MinimizeOnProgramLaunch || (MinimizeOnEventsStart && StartEventsOnProgramLaunch));
  if (Show)
    Show = CheckProtection();
  FShowAtStart = Show;
  if (ExitRequested())
    return;

  SetStayOnTop(AlwaysOnTop);
  RebuildPresetsMenu();
  RebuildActionsMenu();
  FillLogicList();
  ApplyTablesFontSize(IncreaseTablesFontSize);
  Timer_Status->stop();
  Timer_Status->setInterval(1000);
  setMinimumSize(size());
  RestorePositions();

  TKvPlanner& Planner = *Globals.Planner;
  Planner.OnMessage = [this](TKvMessageKind Kind, const std::string& Text) {
    PlannerMessage(Kind, Text);
  };
  Planner.OnPrepare = [this] { PlannerPrepare(); };
  Planner.OnStarted = [this] { PlannerStarted(); };
  Planner.OnStopped = [this] { PlannerStopped(); };
  Planner.OnFinished = [this] { PlannerFinished(); };
  Planner.OnExit = [this] { PlannerExit(); };

  Globals.TrayIcon->Init(Globals.Loop, FHandle, ImageList_TrayIcons);
  if (!HideTrayIcon)
    Globals.TrayIcon->Show();

  // A preset that cannot be read is kept aside by the presets before the error comes here.
  LoadDefaultPreset();
  if (ExitRequested())
    return;
  SetRunningState(false);
  SetStatus("Ready", "");
  if (WebInterfaceEnabled)
    StartWebServer();
  if (StartEventsOnProgramLaunch && !ExitRequested())
    Planner.Start();
}

bool TForm_Main::ExitRequested() const {
  return FStage == TLifeStage::Leaving || FStage == TLifeStage::Abandoned;
}

void TForm_Main::BeginLateStart() {
  if (FStage == TLifeStage::Running)
    FStage = TLifeStage::LateStart;
}

void TForm_Main::ShowMainForm() {
  if (FStage == TLifeStage::LateStart)
    FStage = TLifeStage::Running;
  if (FShowAtStart && !ExitRequested())
    ShowHideForm(false);
}

// -------------------------------------------------------------------------------------------
// Protection

bool TForm_Main::CheckProtection() {
  if (!ProtectionEnabled)
    return true;
  if (FAskingPassword)
    return false;
  FAskingPassword = true;
  struct TClearOnExit {
    bool& Flag;
    ~TClearOnExit() { Flag = false; }
  } Clear{FAskingPassword};

  std::string Typed;
  const bool Ok = AskPasswordPrompt && AskPasswordPrompt(Typed);
  bool Allowed = false;
  if (Ok) {
    if (ProtectionPassword.empty())
      Allowed = Typed.empty();
    else
      Allowed = ConstantTimeEquals(MD5Hex(Typed), ProtectionPassword);
  }
  std::fill(Typed.begin(), Typed.end(), '\0');
  return Allowed;
}

// -------------------------------------------------------------------------------------------
// Geometry

void TForm_Main::RestorePositions() {
  if (MainPosX > 0 && MainPosY > 0) {
    move(MainPosX, MainPosY);
    // The minimum size still applies.
    resize(MainWidth > 0 ? MainWidth : width(), MainHeight > 0 ? MainHeight : height());
  } else if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->geometry();
    move(Area.x() + (Area.width() - width()) / 2, Area.y() + (Area.height() - height()) / 2);
  }
  ApplyColumnWidths(LV_Events, EventColumnWidths, EventsListColumnWidths);
  ApplyColumnWidths(LV_Actions, ActionColumnWidths, ActionsListColumnWidths);
}

void TForm_Main::StorePositions() {
  MainPosX = x();
  MainPosY = y();
  MainWidth = width();
  MainHeight = height();
  EventsListColumnWidths = ColumnWidths(LV_Events);
  ActionsListColumnWidths = ColumnWidths(LV_Actions);
}

void TForm_Main::FormResize() {
  const QWidget* Client = centralWidget();
  const int Width = Client->width();
  const int ListWidth = std::max(Width - 2 * ListMargin, 0);
  const int ControlsHeight = RowHeight(Panel_EventsCtrls, ControlsRowHeight);
  const int ButtonsHeight = RowHeight(Panel_Buttons, ButtonsRowHeight);
  Panel_EventsCtrls->setGeometry(0, 0, Width, ControlsHeight);
  Panel_Buttons->setGeometry(0, Client->height() - ButtonsHeight, Width, ButtonsHeight);

  const int Top = ControlsHeight;
  const int Bottom = Panel_Buttons->y();
  const int Height = std::max((Bottom - Top - ControlsHeight - 10) / 2, 0);
  LV_Events->setGeometry(ListMargin, Top, ListWidth, Height);
  LV_Actions->setGeometry(ListMargin, Bottom - Height, ListWidth, Height);
  Panel_ActionsCtrls->setGeometry(0, LV_Actions->y() - ControlsHeight, Width, ControlsHeight);
  PlaceHintPanel(LV_Events, Panel_AddEvent);
  PlaceHintPanel(LV_Actions, Panel_AddAction);
}

void TForm_Main::HideAddEventPanel() {
  if (!Panel_AddEvent->isHidden())
    Panel_AddEvent->hide();
}

void TForm_Main::HideAddActionPanel() {
  if (!Panel_AddAction->isHidden())
    Panel_AddAction->hide();
}

QPoint TForm_Main::GetCenter() const {
  return {x() + width() / 2, y() + height() / 2};
}

void TForm_Main::CenterForm(QWidget& Form) const {
  const QPoint Center = GetCenter();
  int Left = Center.x() - Form.width() / 2;
  int Top = Center.y() - Form.height() / 2;
  if (Top < 0)
    Top = 0;
  if (Left < 0)
    Left = 0;
  MoveFrameTo(Form, QPoint(Left, Top));
}

void TForm_Main::ApplyTablesFontSize(bool Increase) {
  for (QTreeWidget* List : {LV_Events, LV_Actions}) {
    QFont Face = font();
    if (Increase) {
      if (Face.pointSizeF() > 0) {
        Face.setPointSizeF(Face.pointSizeF() + 2);
      } else {
        // A font given in pixels: its size in points on this screen, then two more.
        const double Dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        Face.setPointSizeF(Face.pixelSize() * 72.0 / Dpi + 2);
      }
    }
    List->setFont(Face);
  }
}

void TForm_Main::FillLogicList() {
  CB_Logic->clear();
  for (int Logic = lgAll; Logic <= lgOneByOne; ++Logic)
    CB_Logic->addItem(QString::fromStdString(Globals.LogicNames[static_cast<std::size_t>(Logic)]),
                      Logic);
  CB_Logic->setCurrentIndex(0);
}

void TForm_Main::SetStayOnTop(bool OnTop) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == OnTop)
    return;
  // Changing the flags of a shown window hides it.
  const bool WasShown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, OnTop);
  if (WasShown)
    show();
}

// -------------------------------------------------------------------------------------------
// Showing and hiding

void TForm_Main::ShowHideForm(bool Hide) {
  if (Hide) {
    hide();
    return;
  }
  if (isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TForm_Main::ToggleVisible() {
  ShowHideForm(isVisible());
}

void TForm_Main::AppMessage() {
  if (isVisible()) {
    raise();
    activateWindow();
  } else if (CheckProtection()) {
    ShowHideForm(false);
  }
}

void TForm_Main::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // Minimising hides the window entirely: it lives in the tray then.
  if (Event->type() == QEvent::WindowStateChange && isMinimized()) {
    QTimer::singleShot(0, this, [this] {
      if (!isMinimized())
        return;
      setWindowState(windowState() & ~Qt::WindowMinimized);
      ShowHideForm(true);
    });
  }
}

// -------------------------------------------------------------------------------------------
// Suspend and resume

void TForm_Main::PowerBroadcast(bool Sleeping) {
  if (!StopOnSuspendAndRestartOnWakeUp)
    return;
  TKvPlanner& Planner = *Globals.Planner;
  if (Sleeping) {
    FResumePlanner = Planner.State() == psMonitoring;
    if (FResumePlanner)
      Planner.Stop();
  } else if (FResumePlanner) {
    FResumePlanner = false;
    if (!Planner.IsRunning())
      Planner.Start();
  }
}

// -------------------------------------------------------------------------------------------
// Ways out

void TForm_Main::closeEvent(QCloseEvent* Event) {
  // Only the window system's close is the user's title-bar close; any other is the program's.
  if (Event->spontaneous() && !IsClosing()) {
    if (UserCloseRequest())
      Event->accept();
    else
      Event->ignore();
    return;
  }
  ExitProgram();
  Event->accept();
}

bool TForm_Main::UserCloseRequest() {
  if (MinimizeOnCloseClick) {
    ShowHideForm(true);
    return false;
  }
  ExitProgram();
  return true;
}

bool TForm_Main::IsClosing() const {
  return FStage == TLifeStage::Leaving || FStage == TLifeStage::Saved ||
         FStage == TLifeStage::Abandoned;
}

void TForm_Main::BeginClosing() {
  // No further action of a run may execute once the program is on its way out.
  Globals.Planner->Abort();
}

void TForm_Main::Abandon() {
  FStage = TLifeStage::Abandoned;
  BeginClosing();
}

void TForm_Main::ExitProgram() {
  switch (FStage) {
    case TLifeStage::Starting:
      // Nothing of the project may have been loaded yet that could be saved.
      Abandon();
      break;
    case TLifeStage::LateStart:
    case TLifeStage::Leaving:
      // Only a box's loop runs: it ends, and so does the program once it has returned. Saved
      // now, the state would be marked saved while the program might still change it.
      FStage = TLifeStage::Leaving;
      BeginClosing();
      break;
    case TLifeStage::Running:
    case TLifeStage::Saved:
    case TLifeStage::Abandoned:
      BeginClosing();
      RunGuarded(Globals.Reporter, [this] { SaveState(); });
      break;
  }
  QCoreApplication::exit(0);
}

void TForm_Main::TerminationRequested() {
  // The desktop session may be ending: nobody would answer a box.
  SetQuietReports(true);
  ExitProgram();
}

void TForm_Main::SessionCommitData() {
  if (FStage == TLifeStage::Starting || FStage == TLifeStage::Abandoned)
    return;
  // The session end may still be cancelled: the real exit saves again.
  SetQuietReports(true);
  SaveStateParts();
  SetQuietReports(false);
}

bool TForm_Main::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == qApp && Event->type() == QEvent::Quit) {
    // Qt would ask every window to close and give up when the hidden-window close refuses.
    RunGuarded(Globals.Reporter, [this] { TerminationRequested(); });
    return true;
  }
  if (Event->type() == QEvent::Resize) {
    if (Watched == LV_Events->viewport())
      PlaceHintPanel(LV_Events, Panel_AddEvent);
    else if (Watched == LV_Actions->viewport())
      PlaceHintPanel(LV_Actions, Panel_AddAction);
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TForm_Main::SaveState() {
  if (FStage != TLifeStage::Running && FStage != TLifeStage::LateStart &&
      FStage != TLifeStage::Leaving)
    return;
  FStage = TLifeStage::Saved;
  SaveStateParts();
}

void TForm_Main::SaveStateParts() {
  RunGuarded(Globals.Reporter, [this] { StorePositions(); });
  RunGuarded(Globals.Reporter, [this] { SaveDefaultPreset(); });
  // Settings changes are never lost to a failed preset.
  RunGuarded(Globals.Reporter, [] { SaveSettings(); });
}

void TForm_Main::SetQuietReports(bool Quiet) {
  if (auto* Box = dynamic_cast<TErrorBoxReporter*>(&Globals.Reporter))
    Box->SetQuiet(Quiet);
}

void TForm_Main::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_STARTPLANNER:
      WMStartPlanner(Message);
      break;
    case WM_RUNACTION:
      WMRunAction(Message);
      break;
    case WM_RUNPRESET:
      WMRunPreset(Message);
      break;
    case WM_TRAYICON:
      WMTrayIcon(Message);
      break;
    case WM_CLOSE:
      // The web interface's close request: the window closes, at once also inside a modal
      // window, since the way out ends every nested loop and opens none.
      ExitProgram();
      break;
    default:
      break;
  }
}
