#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MyKvActions.h"
#include "platform/HttpServer.h"
#include "platform/MessageLoop.h"
#include "system/MyModulesText.h"
#include "system/MyModulesWindows.h"
#include "web/LoginThrottle.h"
#include "web/WebSettings.h"

// The web interface: a server on the address and port of the settings, Basic credentials, and
// the pages that list and start actions and presets, run and end processes, show the computer's
// state and its screen, and close the program.

inline constexpr const char* WebRealm = "Korvane Web Interface";

// What the pages read from the system, replaceable by tests. Every routine runs on the
// connection threads, several at a time.
struct TServerSystem {
  // Milliseconds since the computer started, suspended time included; never wraps.
  std::function<std::uint64_t()> GetUpTimeMs;
  std::function<std::string()> GetCurrentUserName;
  std::function<bool(TProcessItemList&)> GetProcessList;
  std::function<std::int32_t(const std::string&)> KillProcessByName;
  // Starts the command line without waiting; 0 when it started.
  std::function<std::int32_t(const std::string&)> RunProcess;
  std::function<bool(std::string&)> CaptureDesktopToJpeg;
  std::function<std::int32_t()> GetCPUUsagePercent;
  // The preset names without "[default]".
  std::function<TStringsArray()> ListPresets;
};

// The system's own routines, the presets of PresetsDir.
TServerSystem SystemServerRoutines(const std::string& PresetsDir);

// What one request is answered from: the settings snapshot it took, the captions of the
// actions that may run directly (registry order), the system, the posts to the main window
// (the text is the payload of WM_RUNACTION and WM_RUNPRESET; WM_CLOSE carries none), and what
// slows down failed logins (none: refusals leave at once).
struct TServerRequestEnv {
  const TWebSettings& Settings;
  const std::vector<std::string>& DirectActions;
  const TServerSystem& System;
  std::function<void(std::uint32_t Msg, const std::string& Text)> Post;
  TLoginThrottle* Throttle = nullptr;
};

// A screenshot request that was waiting for a capture slot when the server stopped.
struct EServerStopping : std::runtime_error {
  EServerStopping() : std::runtime_error("The server is stopping") {}
};

// User equals the stored user name exactly; then with no stored password the password must be
// empty, else its MD5 text must equal the stored one. Both compared in constant time.
bool CheckAuth(const TWebSettings& Settings, std::string_view User, std::string_view Password);

// The request handler: the Host check of a loopback listener, the credentials (a refusal of
// credentials that were sent is slowed down by the throttle), then the routes.
void HandleCommandGet(const TServerRequestEnv& Env, const THttpRequest& Request,
                      THttpResponse& Response);

// The escape for values inside attributes and beside them: & < > " ' as entities, blanks kept.
std::string HTMLAttrEncode(std::string_view S);

// The captions of the prototypes that may run directly, in registry order.
std::vector<std::string> DirectlyRunnableCaptions(const TKvActions& ActionTypes);

// The web interface's server object. Start, Stop, Restart and SetMainWindow belong to the GUI
// thread; the posts may come from any thread.
class TServer {
 public:
  // ActionTypes must outlive this object; its captions are copied when the server is created.
  TServer(IMessageLoop& Loop, const TKvActions& ActionTypes, TServerSystem System,
          THttpServerOptions Options = {}, TLoginThrottleOptions Throttle = {});
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  bool IsCreated() const;
  // Creates the HTTP server, not listening; false when that fails.
  bool CreateServer();
  // Listens on the snapshot's address and port; its credentials and command switch decide every
  // request until the next Start. Raises "Failed to Initialize the Server!" or the bind error
  // ("Could not bind socket: ..."); after a bind error the server stays created and not
  // listening. Listening already: stops first.
  void Start(std::shared_ptr<const TWebSettings> Settings);
  // Stops listening and ends the connections (replies on their way get a moment to finish);
  // nothing posted from then on reaches the main window. Nothing when not created.
  void Stop();
  void Restart(std::shared_ptr<const TWebSettings> Settings);
  // The window that action, preset and close requests are posted to; 0 for none.
  void SetMainWindow(HWND Wnd);
  // The port listened on, 0 when not listening.
  std::uint16_t BoundPort() const;

  void PostRunAction(const std::string& Caption);
  void PostRunPreset(const std::string& Name);

 private:
  struct TState;

  IMessageLoop& Loop;
  const TKvActions& ActionTypes;
  const TServerSystem System;
  const THttpServerOptions Options;
  const TLoginThrottleOptions ThrottleOptions;
  std::atomic<HWND> MainWindow{0};
  std::shared_ptr<TState> State;
  std::unique_ptr<THttpServer> FServer;
};
