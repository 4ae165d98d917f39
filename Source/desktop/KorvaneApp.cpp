#include "desktop/KorvaneApp.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>

#include "desktop/MyConfig.h"
#include "desktop/dialogs/PasswordForm.h"
#include "desktop/editors/EditorRegistry.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "desktop/mainwindow/UiPort.h"
#include "platform/QtMessageLoop.h"
#include "platform/TerminationSignals.h"
#include "web/MyServer.h"

// The resources live in a static library: nothing would pull them in otherwise. (Outside any
// namespace, as the resource's own initialiser is.)
static void LoadResources() {
  Q_INIT_RESOURCE(korvane);
}

TKorvaneGlobals::TKorvaneGlobals(IExceptionReporter& AReporter, TKorvaneGlobalsOptions Options)
    : OwnLoop(Options.Loop != nullptr ? nullptr : std::make_unique<TQtMessageLoop>(AReporter)),
      OwnClock(Options.Clock != nullptr ? nullptr : std::make_unique<TSystemClock>()),
      Reporter(AReporter),
      Loop(Options.Loop != nullptr ? *Options.Loop : *OwnLoop),
      Clock(Options.Clock != nullptr ? *Options.Clock : *OwnClock),
      Platform{Loop, Clock, Reporter},
      UiPort(std::make_unique<TDesktopUiPort>(Platform)),
      Context{Platform, &Editors, UiPort.get()} {
  LoadResources();
  QApplication::setWindowIcon(QIcon(":/korvane.png"));
  if (Options.RegisterEditors)
    RegisterEditors(Editors);

  RegisterEventTypes(EventTypes, Context);
  PresetsDir = GetPresetsFolder();
  RegisterActionTypes(ActionTypes, Context);
  LogicNames = MakeLogicNames();
  Planner = std::make_unique<TKvPlanner>(Context);
  Server = std::make_unique<TServer>(Loop, ActionTypes, SystemServerRoutines(PresetsDir));
  TrayIcon = std::make_unique<TTrayIcon>(Options.TrayBackend ? std::move(Options.TrayBackend)
                                                             : MakeSystemTrayBackend());
}

TKorvaneGlobals::~TKorvaneGlobals() {
  DestroyWindows();
  Signals.reset();
  TrayIcon.reset();
  Server.reset();
  Planner.reset();
  LogicNames = {};
  FreeActionList(ActionTypes);
  PresetsDir.clear();
  FreeEventList(EventTypes);
}

void TKorvaneGlobals::InstallTerminationHandlers() {
  Signals = std::make_unique<TTerminationSignals>([this](int /*Signal*/) {
    if (Form_Main)
      Form_Main->TerminationRequested();
    else
      QCoreApplication::exit(0);
  });
}

bool TKorvaneGlobals::CreateWindows() {
  // The platform's interface font stands for the dialog font; faces set explicitly stay.
  QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  Form_Main = std::make_unique<TForm_Main>(*this);
  // The start-up sequence already asks for the protection password.
  Form_Main->AskPasswordPrompt = [](std::string& Password) { return AskPassword(Password); };
  Server->SetMainWindow(Form_Main->Handle());
  Form_Main->Initialize();
  Form_Main->BeginLateStart();
  return !Form_Main->ExitRequested();
}

void TKorvaneGlobals::DestroyWindows() {
  // The web server is stopped first: its threads post to the windows.
  if (Server) {
    Server->Stop();
    Server->SetMainWindow(0);
  }
  Form_Main.reset();
}
