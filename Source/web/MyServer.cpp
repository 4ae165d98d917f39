#include "web/MyServer.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>

#include "engine/MyPresets.h"
#include "platform/Exception.h"
#include "system/MyModulesNet.h"
#include "system/MyModulesShell.h"
#include "system/MyScreenCapture.h"
#include "system/MyStringPayload.h"
#include "system/MyWindowMessages.h"
#include "web/FifoSlots.h"

namespace {

// Every line of a page ends with a lone CR.
constexpr char CR = '\r';

constexpr std::string_view PageHead[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
    "<html><head><title>Korvane Web Interface</title>",
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
    "<meta http-equiv=\"Cache-Control\" content=\"no-cache, must-revalidate\">",
    "<meta http-equiv=\"Pragma\" content=\"no-cache\">",
    "<meta http-equiv=\"Expires\" content=\"0\">",
    "<style type=\"text/css\" media=\"all\">",
    "  body {background: #FFFFFF}",
    "  body,form,td {font-family: Verdana; font-size: 12px}",
    "  a {color: blue; text-decoration: none;}",
    "  a:visited {color: blue; text-decoration: none}",
    "  a:hover {color: red; text-decoration: underline}",
    "  h1 {font-size: 24px; margin: 20px 0 0 0}",
    "  h3 {font-size: 18px; margin: 10px; color: red}",
    "  .submit {width: 100px}",
    "</style></head><body>",
    "<center><h1>Korvane Web Interface</h1><br>",
};

class TPage {
 public:
  TPage() {
    for (std::string_view L : PageHead)
      Line(L);
  }
  TPage& Line(std::string_view L) {
    Text.append(L);
    Text += CR;
    return *this;
  }
  std::string Finish() {
    Line("<br><br><a href=\"/\">Back to Main</a>");
    Text += "</center></body></html>";
    return std::move(Text);
  }

 private:
  std::string Text;
};

std::string PageWith(std::string_view Line) {
  TPage P;
  P.Line(Line);
  return P.Finish();
}

std::string Join(std::initializer_list<std::string_view> Parts) {
  std::string S;
  for (std::string_view P : Parts)
    S.append(P);
  return S;
}

// Equal bytes, in a time that depends only on the longer length.
bool SameBytesConstantTime(std::string_view A, std::string_view B) {
  const std::size_t N = std::max(A.size(), B.size());
  volatile unsigned Diff = static_cast<unsigned>(A.size() != B.size());
  for (std::size_t I = 0; I < N; ++I) {
    const unsigned char X = I < A.size() ? static_cast<unsigned char>(A[I]) : 0;
    const unsigned char Y = I < B.size() ? static_cast<unsigned char>(B[I]) : 0;
    Diff = Diff | static_cast<unsigned>(X ^ Y);
  }
  return Diff == 0;
}

bool IsLoopbackAddress(const std::string& IP) {
  in_addr A{};
  return inet_pton(AF_INET, IP.c_str(), &A) == 1 && (ntohl(A.s_addr) >> 24) == 127;
}

// "localhost" or a loopback address, each with an optional port.
bool IsLoopbackHost(const std::string* Host) {
  if (Host == nullptr)
    return false;
  std::string Name = *Host;
  const std::size_t Colon = Name.rfind(':');
  if (Colon != std::string::npos) {
    const std::string Port = Name.substr(Colon + 1);
    if (Port.empty() || Port.size() > 5 ||
        Port.find_first_not_of("0123456789") != std::string::npos)
      return false;
    Name.resize(Colon);
  }
  return SameText(Name, "localhost") || IsLoopbackAddress(Name);
}

bool ContainsTextNoCase(std::string_view S, std::string_view Word) {
  if (Word.size() > S.size())
    return false;
  for (std::size_t I = 0; I + Word.size() <= S.size(); ++I)
    if (SameText(S.substr(I, Word.size()), Word))
      return true;
  return false;
}

// The address of this server as the request names it: "http://" and its Host.
bool IsOwnOrigin(std::string_view Origin, const THttpRequest& Request) {
  const std::string* Host = Request.Header("Host");
  return Host != nullptr && SameText(Origin, "http://" + *Host);
}

// A Referer names a page of this server when its origin is ours, and nothing follows the host
// but a path, a query or a fragment.
bool IsOwnReferer(std::string_view Referer, const THttpRequest& Request) {
  const std::size_t End = Referer.find_first_of(
      "/?#", Referer.find("://") == std::string_view::npos ? 0 : Referer.find("://") + 3);
  return IsOwnOrigin(Referer.substr(0, End), Request);
}

// A request another site made the browser send (from its own page or from this one laid in its
// frame), or one the browser only fetches ahead.
bool IsForeignRequest(const THttpRequest& Request) {
  for (const char* Name : {"Sec-Purpose", "Purpose"})
    if (const std::string* Value = Request.Header(Name))
      if (ContainsTextNoCase(*Value, "prefetch"))
        return true;
  // Inside a frame a click is not the user's to judge: the page around it may be anyone's.
  if (const std::string* Dest = Request.Header("Sec-Fetch-Dest"))
    for (const char* Frame : {"frame", "iframe", "embed", "object", "fencedframe"})
      if (SameText(*Dest, Frame))
        return true;
  if (const std::string* Site = Request.Header("Sec-Fetch-Site"))
    return !SameText(*Site, "same-origin") && !SameText(*Site, "none");
  if (const std::string* Origin = Request.Header("Origin"))
    return !IsOwnOrigin(*Origin, Request);
  if (const std::string* Referer = Request.Header("Referer"))
    return !IsOwnReferer(*Referer, Request);
  return false;
}

std::string RadioLine(const std::string& Value) {
  const std::string V = HTMLAttrEncode(Value);
  return Join(
      {"  <label><input type=\"radio\" name=\"name\" value=\"", V, "\">", V, "</label><br>"});
}

std::string MainPage(const TServerRequestEnv& Env) {
  TPage P;
  P.Line("<form method=\"get\" action=\"action\">");
  P.Line("<h3>Actions:</h3><table><tr><td>");
  for (const std::string& Caption : Env.DirectActions)
    P.Line(RadioLine(Caption));
  P.Line(
      "</td></tr></table><br><input type=\"submit\" class=\"submit\" "
      "value=\"Execute\"></form><br>");
  P.Line("<form method=\"get\" action=\"preset\">");
  P.Line("<h3>Presets:</h3><table><tr><td>");
  const TStringsArray Presets = Env.System.ListPresets();
  if (Presets.empty())
    P.Line("(no presets were found)<br>");
  for (const std::string& Name : Presets)
    P.Line(RadioLine(Name));
  P.Line(
      "</td></tr></table><br><input type=\"submit\" class=\"submit\" value=\"Start\"></form><br>");
  if (Env.Settings.AllowCmdExec) {
    P.Line("<form method=\"get\" action=\"run\"><h3>Run Command:</h3>");
    P.Line("<input type=\"text\" name=\"command\" style=\"width: 200px\">");
    P.Line("<input type=\"submit\" class=\"submit\" value=\"Run\">");
    P.Line("</form><br>");
    P.Line("<form method=\"get\" action=\"kill\"><h3>Kill Process:</h3>");
    P.Line("<input type=\"text\" name=\"command\" style=\"width: 200px\">");
    P.Line("<input type=\"submit\" class=\"submit\" value=\"Kill\">");
    P.Line("</form><br>");
  }
  P.Line("<h3>Other links:</h3>");
  P.Line("<a href=\"info\">Information on Computer</a><br>");
  P.Line("<a href=\"screenshot\">Screenshot of a Desktop</a><br>");
  P.Line("<a href=\"close\">Close the Application</a>");
  return P.Finish();
}

std::string InfoPage(const TServerRequestEnv& Env) {
  const std::string User = Env.System.GetCurrentUserName();
  const std::int64_t UpSecs = static_cast<std::int64_t>(Env.System.GetUpTimeMs() / 1000);
  const std::int32_t Cpu = Env.System.GetCPUUsagePercent();
  TProcessItemList Processes;
  if (!Env.System.GetProcessList(Processes))
    Processes.clear();
  TPage P;
  P.Line("<table><tr><td>");
  P.Line(Join({"<b>User Logged In:</b> ", HTMLAttrEncode(User), "<br><br>"}));
  P.Line(Join({"<b>Up Time:</b> ", SecondsToTimeText(UpSecs), "<br><br>"}));
  P.Line(Join({"<b>CPU Usage:</b> ", std::to_string(Cpu), " %<br><br>"}));
  P.Line("<b>Running Processes:</b><br><br>");
  P.Line("<textarea name=\"processes\" cols=\"30\" rows=\"20\" readonly>");
  for (const TProcessItem& Item : Processes)
    P.Line(HTMLAttrEncode(Item.Name));
  P.Line("</textarea></td></tr></table>");
  return P.Finish();
}

void Route(const TServerRequestEnv& Env, const THttpRequest& Request, THttpResponse& Response) {
  const std::string& Path = Request.Path;
  const bool SideEffect = Path == "/action" || Path == "/preset" || Path == "/run" ||
                          Path == "/kill" || Path == "/close";
  // Another site's page must not start anything here: such a request is not allowed.
  if (SideEffect && IsForeignRequest(Request)) {
    Response.Redirect("/");
    return;
  }
  if (Path == "/") {
    Response.Body = MainPage(Env);
  } else if (Path == "/action") {
    const std::string Name = Request.Param("name");
    if (Name.empty()) {
      Response.Body = PageWith("<b>Action is missing or incorrect,<br>please try again...</b>");
      return;
    }
    Env.Post(WM_RUNACTION, Name);
    Response.Body = PageWith(Join({"<b>\"", HTMLEncode(Name), "\" action has been sent!</b>"}));
  } else if (Path == "/preset") {
    const std::string Name = Request.Param("name");
    if (!IsBarePresetName(Name)) {
      Response.Redirect("/");
      return;
    }
    Env.Post(WM_RUNPRESET, Name);
    Response.Body = PageWith(Join({"<b>\"", HTMLEncode(Name), "\" preset has been sent!</b>"}));
  } else if (Path == "/run" && Env.Settings.AllowCmdExec) {
    const std::string Command = Request.Param("command");
    const bool Started = Env.System.RunProcess(Command) == 0;
    Response.Body =
        PageWith(Join({"<b>Command:</b> ", HTMLEncode(Command), "<br><br>",
                       Started ? "<b>Executed successfully.</b>" : "<b>Failed to execute!</b>"}));
  } else if (Path == "/kill" && Env.Settings.AllowCmdExec) {
    const std::string Command = Request.Param("command");
    const std::int32_t Killed = Env.System.KillProcessByName(Command);
    const std::string Result =
        Killed < 1 ? std::string("<b>Did not find any processes matching this name!</b>")
                   : Join({"<b>Killed ", std::to_string(Killed), " process(es).</b>"});
    Response.Body = PageWith(Join({"<b>Process:</b> ", HTMLEncode(Command), "<br><br>", Result}));
  } else if (Path == "/info") {
    Response.Body = InfoPage(Env);
  } else if (Path == "/screenshot") {
    std::string Image;
    if (Env.System.CaptureDesktopToJpeg(Image)) {
      Response.ContentType = "image/jpeg";
      Response.Body = std::move(Image);
    } else {
      Response.Status = 500;
      Response.ContentType.reset();
      Response.Body.clear();
    }
  } else if (Path == "/close") {
    Response.Body = PageWith("<b>Program is closing...</b>");
    Env.Post(WM_CLOSE, std::string());
  } else {
    Response.Redirect("/");
  }
}

std::uint64_t BootTimeMs() {
  timespec Ts{};
  clock_gettime(CLOCK_BOOTTIME, &Ts);
  return static_cast<std::uint64_t>(Ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(Ts.tv_nsec) / 1000000u;
}

}  // namespace

std::string HTMLAttrEncode(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (char C : S) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&#39;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

bool CheckAuth(const TWebSettings& Settings, std::string_view User, std::string_view Password) {
  // Both halves are always computed: the time says nothing about which one failed.
  const bool UserOk = SameBytesConstantTime(User, Settings.Username);
  const bool PasswordOk = Settings.Password.empty()
                              ? Password.empty()
                              : ConstantTimeEquals(MD5Hex(Password), Settings.Password);
  return UserOk && PasswordOk;
}

void HandleCommandGet(const TServerRequestEnv& Env, const THttpRequest& Request,
                      THttpResponse& Response) {
  // A page of another site that renamed itself to a loopback address must not read this one.
  if (IsLoopbackAddress(CanonicalIPv4(Env.Settings.IP).value_or(std::string())) &&
      !IsLoopbackHost(Request.Header("Host"))) {
    Response.Status = 400;
    Response.ContentType.reset();
    return;
  }
  if (!CheckAuth(Env.Settings, Request.User, Request.Password)) {
    Response.Status = 401;
    Response.Realm = WebRealm;
    // Only credentials that were sent are a guess; a browser's first request carries none.
    if (Env.Throttle != nullptr && Request.Header("Authorization") != nullptr)
      Response.DelayMs = static_cast<int>(Env.Throttle->Failed(Request.PeerAddress));
    return;
  }
  if (Env.Throttle != nullptr)
    Env.Throttle->Succeeded(Request.PeerAddress);
  Response.SetHeader("Pragma", "no-cache");
  Response.SetHeader("Cache-control", "no-cache");
  try {
    Route(Env, Request, Response);
  } catch (const EServerStopping&) {
    Response.Status = 503;
    Response.ContentType.reset();
    Response.Body.clear();
  } catch (const std::exception& E) {
    // Plain text: a message may carry request data, which must not become markup.
    Response.Status = 500;
    Response.ContentType = "text/plain";
    Response.Body = E.what();
  } catch (...) {
    Response.Status = 500;
    Response.ContentType = "text/plain";
    Response.Body.clear();
  }
}

std::vector<std::string> DirectlyRunnableCaptions(const TKvActions& ActionTypes) {
  std::vector<std::string> Captions;
  for (const auto& Type : ActionTypes)
    if (Type->CanRunDirectly)
      Captions.push_back(Type->Caption);
  return Captions;
}

TServerSystem SystemServerRoutines(const std::string& PresetsDir) {
  TServerSystem S;
  S.GetUpTimeMs = BootTimeMs;
  S.GetCurrentUserName = [] { return ::GetCurrentUserName(); };
  S.GetProcessList = [](TProcessItemList& List) { return ::GetProcessList(List); };
  S.KillProcessByName = [](const std::string& Name) { return ::KillProcessByName(Name); };
  S.RunProcess = [](const std::string& Command) { return ::RunProcess(Command, false); };
  S.CaptureDesktopToJpeg = [](std::string& Stream) { return ::CaptureDesktopToJpeg(Stream); };
  S.GetCPUUsagePercent = [] { return ::GetCPUUsagePercent(); };
  S.ListPresets = [PresetsDir] { return ::ListPresets(PresetsDir, false); };
  return S;
}

// -------------------------------------------------------------------------------------------

// What the connection threads share with the server object; a thread that outlives Stop keeps
// it alive and finds its posts dropped.
struct TServer::TState {
  TState(IMessageLoop& ALoop, HWND AWnd, std::vector<std::string> Captions,
         const TServerSystem& ASystem, const TLoginThrottleOptions& ThrottleOptions)
      : Loop(&ALoop),
        Wnd(AWnd),
        DirectActions(std::move(Captions)),
        System(ASystem),
        Throttle(ThrottleOptions) {
    // Each capture holds a whole screen's pixels and an X connection: two at a time, in the
    // order asked for. Waiting is no failure; only a capture that failed is.
    System.CaptureDesktopToJpeg = [this,
                                   Capture = ASystem.CaptureDesktopToJpeg](std::string& Stream) {
      if (!CaptureSlots.Acquire())
        throw EServerStopping();
      struct TRelease {
        TFifoSlots& Slots;
        ~TRelease() { Slots.Release(); }
      } Release{CaptureSlots};
      return Capture(Stream);
    };
  }

  void Post(std::uint32_t Msg, const std::string& Text) {
    std::lock_guard<std::mutex> G(PostLock);
    if (Loop == nullptr || Wnd == 0)
      return;
    std::unique_ptr<TPayload> Payload;
    if (Msg != WM_CLOSE)
      Payload = std::make_unique<TStringPayload>(Text);
    Loop->PostMessage(Wnd, Msg, 0, 0, std::move(Payload));
  }

  void SetWindow(HWND AWnd) {
    std::lock_guard<std::mutex> G(PostLock);
    Wnd = AWnd;
  }

  void Close() {
    std::lock_guard<std::mutex> G(PostLock);
    Loop = nullptr;
  }

  void Handle(const THttpRequest& Request, THttpResponse& Response) {
    // One snapshot for the whole request.
    const std::shared_ptr<const TWebSettings> Snapshot = Settings.load();
    const TWebSettings NoSettings;
    const TServerRequestEnv Env{
        Snapshot ? *Snapshot : NoSettings, DirectActions, System,
        [this](std::uint32_t Msg, const std::string& Text) { Post(Msg, Text); }, &Throttle};
    HandleCommandGet(Env, Request, Response);
  }

  std::mutex PostLock;
  IMessageLoop* Loop;
  HWND Wnd;
  const std::vector<std::string> DirectActions;
  TServerSystem System;
  TFifoSlots CaptureSlots{2};
  TLoginThrottle Throttle;
  std::atomic<std::shared_ptr<const TWebSettings>> Settings;
};

TServer::TServer(IMessageLoop& ALoop, const TKvActions& AActionTypes, TServerSystem ASystem,
                 THttpServerOptions AOptions, TLoginThrottleOptions AThrottle)
    : Loop(ALoop),
      ActionTypes(AActionTypes),
      System(std::move(ASystem)),
      Options(AOptions),
      ThrottleOptions(std::move(AThrottle)) {}

TServer::~TServer() {
  Stop();
}

bool TServer::IsCreated() const {
  return FServer != nullptr;
}

bool TServer::CreateServer() {
  if (FServer)
    return true;
  try {
    auto NewState = std::make_shared<TState>(
        Loop, MainWindow.load(), DirectlyRunnableCaptions(ActionTypes), System, ThrottleOptions);
    FServer = std::make_unique<THttpServer>(
        [NewState](const THttpRequest& Request, THttpResponse& Response) {
          NewState->Handle(Request, Response);
        },
        Options);
    State = std::move(NewState);
  } catch (...) {
    FServer.reset();
    State.reset();
    return false;
  }
  return true;
}

void TServer::Start(std::shared_ptr<const TWebSettings> Settings) {
  if (FServer && FServer->Active())
    Stop();
  if (!CreateServer())
    throw Exception("Failed to Initialize the Server!");
  if (!Settings)
    Settings = std::make_shared<const TWebSettings>();
  State->Settings.store(Settings);
  // The one reader of address texts decides, so the bind agrees with the Options check; an
  // address it refuses is never bound (an empty one would mean every interface).
  const std::optional<std::string> IP = CanonicalIPv4(Settings->IP);
  if (!IP)
    throw Exception("Could not bind socket: " + std::system_category().message(EADDRNOTAVAIL) +
                    " (" + Settings->IP + ":" + std::to_string(Settings->Port) + ")");
  try {
    FServer->Listen(*IP, Settings->Port);
  } catch (const std::exception& E) {
    throw Exception(E.what());
  }
}

void TServer::Stop() {
  if (!FServer)
    return;
  // A request waiting for a capture slot would otherwise outlast the stop.
  State->CaptureSlots.Cancel();
  FServer->Stop();
  State->Close();
  FServer.reset();
  State.reset();
}

void TServer::Restart(std::shared_ptr<const TWebSettings> Settings) {
  Stop();
  Start(std::move(Settings));
}

void TServer::SetMainWindow(HWND Wnd) {
  MainWindow.store(Wnd);
  if (State)
    State->SetWindow(Wnd);
}

std::uint16_t TServer::BoundPort() const {
  return FServer ? FServer->BoundPort() : 0;
}

void TServer::PostRunAction(const std::string& Caption) {
  if (const HWND Wnd = MainWindow.load())
    Loop.PostMessage(Wnd, WM_RUNACTION, 0, 0, std::make_unique<TStringPayload>(Caption));
}

void TServer::PostRunPreset(const std::string& Name) {
  if (const HWND Wnd = MainWindow.load())
    Loop.PostMessage(Wnd, WM_RUNPRESET, 0, 0, std::make_unique<TStringPayload>(Name));
}
