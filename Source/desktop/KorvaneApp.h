#pragma once

#include <memory>
#include <string>

#include "engine/MyKvActions.h"
#include "engine/MyKvContext.h"
#include "engine/MyKvEditor.h"
#include "engine/MyKvEvents.h"
#include "engine/MyPlanner.h"
#include "platform/Clock.h"
#include "platform/Context.h"
#include "platform/ExceptionReporter.h"
#include "platform/MessageLoop.h"

class ITrayBackend;
class TForm_Main;
class TServer;
class TTerminationSignals;
class TTrayIcon;

// What the program's objects are built on; every part may be replaced by a test.
struct TKorvaneGlobalsOptions {
  // None: the Qt message loop.
  IMessageLoop* Loop = nullptr;
  // None: the system clock.
  IClock* Clock = nullptr;
  // None: the desktop's notification area.
  std::unique_ptr<ITrayBackend> TrayBackend;
  // The editor windows of the item types.
  bool RegisterEditors = true;
};

// The program's global objects, owned by one object made right after the application object
// and destroyed before it. Created in this order: the platform (loop, clock, contexts, editor
// windows), then EventTypes, PresetsDir, ActionTypes, LogicNames, Planner, Server, TrayIcon;
// then the windows. Destroyed in the reverse order, the web server stopped
// before any window goes. GUI thread only.
class TKorvaneGlobals {
  // Made before the references below are bound to them.
  std::unique_ptr<IMessageLoop> OwnLoop;
  std::unique_ptr<IClock> OwnClock;

 public:
  explicit TKorvaneGlobals(IExceptionReporter& Reporter, TKorvaneGlobalsOptions Options = {});
  ~TKorvaneGlobals();
  TKorvaneGlobals(const TKorvaneGlobals&) = delete;
  TKorvaneGlobals& operator=(const TKorvaneGlobals&) = delete;

  // SIGTERM, SIGHUP and SIGINT from here on take the program's own way out. Installed after
  // the early command line, so that a run of one action keeps the default dispositions.
  void InstallTerminationHandlers();
  // Sets the dialog font and creates the windows, the main window first; its start-up sequence
  // runs. False when the process is to end at once, without the message loop; otherwise the
  // late start begins (TForm_Main::BeginLateStart).
  bool CreateWindows();
  // Stops the web server, then destroys the windows (the main window saving its state).
  void DestroyWindows();

  // The platform.
  IExceptionReporter& Reporter;
  IMessageLoop& Loop;
  IClock& Clock;
  TContext Platform;
  TKvEditorFactory Editors;
  // The alarm and message windows that actions show.
  std::unique_ptr<IKvUiPort> UiPort;
  TKvContext Context;

  // The specified globals, in the order of their creation.
  TKvEvents EventTypes;
  std::string PresetsDir;
  TKvActions ActionTypes;
  TKvLogicNames LogicNames;
  std::unique_ptr<TKvPlanner> Planner;
  std::unique_ptr<TServer> Server;
  std::unique_ptr<TTrayIcon> TrayIcon;

  // The windows.
  std::unique_ptr<TForm_Main> Form_Main;

 private:
  std::unique_ptr<TTerminationSignals> Signals;
};
