#include "web/MyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/HttpRequestParser.h"
#include "platform/HttpResponseWriter.h"
#include "system/MyModulesNet.h"
#include "system/MyStringPayload.h"
#include "system/MyWindowMessages.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// The pages as the browser gets them.

const std::string Head =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r"
    "<html><head><title>Korvane Web Interface</title>\r"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r"
    "<meta http-equiv=\"Cache-Control\" content=\"no-cache, must-revalidate\">\r"
    "<meta http-equiv=\"Pragma\" content=\"no-cache\">\r"
    "<meta http-equiv=\"Expires\" content=\"0\">\r"
    "<style type=\"text/css\" media=\"all\">\r"
    "  body {background: #FFFFFF}\r"
    "  body,form,td {font-family: Verdana; font-size: 12px}\r"
    "  a {color: blue; text-decoration: none;}\r"
    "  a:visited {color: blue; text-decoration: none}\r"
    "  a:hover {color: red; text-decoration: underline}\r"
    "  h1 {font-size: 24px; margin: 20px 0 0 0}\r"
    "  h3 {font-size: 18px; margin: 10px; color: red}\r"
    "  .submit {width: 100px}\r"
    "</style></head><body>\r"
    "<center><h1>Korvane Web Interface</h1><br>\r";
const std::string Foot = "<br><br><a href=\"/\">Back to Main</a>\r</center></body></html>";

std::string Page(const std::string& Lines) {
  return Head + Lines + Foot;
}

// What stands between the page head and the foot; a failed expectation when either is not
// there to the byte, or a line ends other than with a lone CR.
std::string InnerOf(const std::string& Body) {
  EXPECT_EQ(Body.substr(0, Head.size()), Head);
  EXPECT_GE(Body.size(), Head.size() + Foot.size());
  EXPECT_EQ(Body.substr(Body.size() - std::min(Body.size(), Foot.size())), Foot);
  EXPECT_EQ(Body.find('\n'), std::string::npos);
  if (Body.size() < Head.size() + Foot.size())
    return {};
  return Body.substr(Head.size(), Body.size() - Head.size() - Foot.size());
}

// Every piece of Text that follows an Open up to the next Close, in order.
std::vector<std::string> Between(const std::string& Text, const std::string& Open,
                                 const std::string& Close) {
  std::vector<std::string> Pieces;
  for (std::size_t At = Text.find(Open); At != std::string::npos; At = Text.find(Open, At)) {
    At += Open.size();
    const std::size_t End = Text.find(Close, At);
    if (End == std::string::npos)
      break;
    Pieces.push_back(Text.substr(At, End - At));
    At = End + Close.size();
  }
  return Pieces;
}

// A form of a page as a user meets it: where it goes, the choices it offers (each radio button's
// value, which is also its label), whether it takes a typed command, and its button.
struct TPageForm {
  std::string Target;
  std::vector<std::string> Choices;
  bool TakesCommand = false;
  std::string Button;
  bool operator==(const TPageForm&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TPageForm& F) {
  Out << F.Target << " {";
  for (const std::string& C : F.Choices)
    Out << " '" << C << "'";
  return Out << " }" << (F.TakesCommand ? " command" : "") << " [" << F.Button << "]";
}

std::vector<TPageForm> FormsOf(const std::string& Inner) {
  std::vector<TPageForm> Forms;
  for (const std::string& Form : Between(Inner, "<form method=\"get\" action=\"", "</form>")) {
    TPageForm F;
    F.Target = Form.substr(0, Form.find('"'));
    for (const std::string& Radio :
         Between(Form, "<label><input type=\"radio\" name=\"name\" value=\"", "</label>")) {
      const std::size_t Split = Radio.find("\">");
      F.Choices.push_back(Radio.substr(0, Split));
      EXPECT_EQ(Split == std::string::npos ? "" : Radio.substr(Split + 2), F.Choices.back())
          << "label";
    }
    F.TakesCommand = Form.find("<input type=\"text\" name=\"command\"") != std::string::npos;
    const std::vector<std::string> Buttons =
        Between(Form, "<input type=\"submit\" class=\"submit\" value=\"", "\">");
    EXPECT_EQ(Buttons.size(), 1u) << F.Target;
    F.Button = Buttons.empty() ? "" : Buttons[0];
    Forms.push_back(F);
  }
  return Forms;
}

// The value the information page shows after a label such as "Up Time:".
std::string Shown(const std::string& Inner, const std::string& Label) {
  const std::vector<std::string> Values = Between(Inner, "<b>" + Label + "</b> ", "<br><br>\r");
  EXPECT_EQ(Values.size(), 1u) << Label;
  return Values.empty() ? "<missing>" : Values[0];
}

// The lines of the information page's process box, each ended by a CR.
std::vector<std::string> ProcessesShown(const std::string& Inner) {
  const std::vector<std::string> Boxes = Between(
      Inner, "<textarea name=\"processes\" cols=\"30\" rows=\"20\" readonly>\r", "</textarea>");
  EXPECT_EQ(Boxes.size(), 1u);
  std::vector<std::string> Lines;
  if (Boxes.empty())
    return Lines;
  std::size_t At = 0;
  for (std::size_t End; (End = Boxes[0].find('\r', At)) != std::string::npos; At = End + 1)
    Lines.push_back(Boxes[0].substr(At, End - At));
  EXPECT_EQ(At, Boxes[0].size()) << "a process line without its CR";
  return Lines;
}

// ---------------------------------------------------------------------------------------------
// The system as the pages see it, recording every call that does or reads something.

struct TFakeSystem {
  std::mutex Lock;
  std::vector<std::string> Journal;
  std::uint64_t UpTimeMs = 97389000;
  std::string User = "alice";
  TProcessItemList Processes = {{"systemd", 1}, {"bash", 42}};
  bool ProcessesOk = true;
  std::int32_t Killed = 0;
  std::int32_t RunResult = 0;
  std::optional<std::string> Jpeg = std::string("\xFF\xD8jpeg");
  std::int32_t Cpu = 7;
  std::string CpuError;
  TStringsArray Presets;

  void Note(const std::string& Line) {
    std::lock_guard<std::mutex> G(Lock);
    Journal.push_back(Line);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> G(Lock);
    return std::exchange(Journal, {});
  }

  TServerSystem Make() {
    TServerSystem S;
    S.GetUpTimeMs = [this] { return UpTimeMs; };
    S.GetCurrentUserName = [this] {
      Note("user");
      return User;
    };
    S.GetProcessList = [this](TProcessItemList& List) {
      Note("processes");
      if (ProcessesOk)
        List.insert(List.end(), Processes.begin(), Processes.end());
      return ProcessesOk;
    };
    S.KillProcessByName = [this](const std::string& Name) {
      Note("kill " + Name);
      return Killed;
    };
    S.RunProcess = [this](const std::string& Command) {
      Note("run " + Command);
      return RunResult;
    };
    S.CaptureDesktopToJpeg = [this](std::string& Stream) {
      Note("capture");
      if (Jpeg)
        Stream += *Jpeg;
      return Jpeg.has_value();
    };
    S.GetCPUUsagePercent = [this] {
      Note("cpu");
      if (!CpuError.empty())
        throw std::runtime_error(CpuError);
      return Cpu;
    };
    S.ListPresets = [this] {
      Note("presets");
      return Presets;
    };
    return S;
  }
};

TWebSettings Settings(std::string User, std::string Password, bool AllowCmdExec = false,
                      std::string IP = "127.0.0.1") {
  TWebSettings S;
  S.Enabled = true;
  S.IP = std::move(IP);
  S.Port = 0;
  S.Username = std::move(User);
  S.Password = Password.empty() ? std::string() : MD5Hex(Password);
  S.AllowCmdExec = AllowCmdExec;
  return S;
}

// A request as the parser hands it over.
THttpRequest Get(const std::string& Target, THttpFields Headers = {{"Host", "127.0.0.1"}}) {
  std::string Bytes = "GET " + Target + " HTTP/1.1\r\n";
  for (const auto& [K, V] : Headers)
    Bytes += K + ": " + V + "\r\n";
  THttpParseResult R = ParseHttpRequest(Bytes + "\r\n");
  EXPECT_EQ(R.State, THttpParseState::Complete) << Target;
  return R.Request;
}

// The handler without sockets: one settings snapshot, the fake system, recorded posts.
class HandlerTest : public ::testing::Test {
 protected:
  TFakeSystem Fake;
  TServerSystem System = Fake.Make();
  TWebSettings Config = Settings("", "");
  std::vector<std::string> Captions = {"Shutdown", "Lock Workstation"};
  std::vector<std::string> Posts;

  TLoginThrottle* Throttle = nullptr;

  THttpResponse Serve(const THttpRequest& Request) {
    const TServerRequestEnv Env{Config, Captions, System,
                                [this](std::uint32_t Msg, const std::string& Text) {
                                  Posts.push_back(std::to_string(Msg) + " " + Text);
                                },
                                Throttle};
    THttpResponse Response;
    HandleCommandGet(Env, Request, Response);
    return Response;
  }
  THttpResponse Serve(const std::string& Target) { return Serve(Get(Target)); }
};

const std::string RunAction = std::to_string(WM_RUNACTION) + " ";
const std::string RunPreset = std::to_string(WM_RUNPRESET) + " ";
const std::string Close = std::to_string(WM_CLOSE) + " ";

// ---------------------------------------------------------------------------------------------
// Credentials

TEST(WebCheckAuth, ComparesTheUserExactlyAndThePasswordByDigest) {
  const TWebSettings Stored = Settings("Admin", "pw");
  const TWebSettings Open = Settings("", "");
  const TWebSettings UserOnly = Settings("Admin", "");
  const struct {
    const char* Name;
    const TWebSettings& Stored;
    std::string User;
    std::string Password;
    bool Expected;
  } Cases[] = {
      {"right pair", Stored, "Admin", "pw", true},
      {"user in other case", Stored, "admin", "pw", false},
      {"wrong password", Stored, "Admin", "pW", false},
      {"blank after the user", Stored, "Admin ", "pw", false},
      {"blank before the password", Stored, "Admin", " pw", false},
      {"empty password", Stored, "Admin", "", false},
      {"nothing sent", Stored, "", "", false},
      {"NUL after the user", Stored, "Admin\0"s, "pw", false},
      {"NUL after the password", Stored, "Admin", "pw\0"s, false},
      {"open: nothing sent", Open, "", "", true},
      {"open: some user", Open, "a", "b", false},
      {"open: some password", Open, "", "x", false},
      {"no stored password: empty", UserOnly, "Admin", "", true},
      {"no stored password: any", UserOnly, "Admin", "x", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(CheckAuth(C.Stored, C.User, C.Password), C.Expected);
  }
  // Options stores the digest of the UTF-8 bytes.
  EXPECT_TRUE(CheckAuth(Settings("Admin", "p\xC3\xA4ss"), "Admin", "p\xC3\xA4ss"));
}

// ---------------------------------------------------------------------------------------------
// Pages

TEST_F(HandlerTest, MainPageListsRunnableActionsAndPresets) {
  THttpResponse R = Serve("/");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.ContentType, "text/html");
  const THttpFields NoCache = {{"Pragma", "no-cache"}, {"Cache-control", "no-cache"}};
  EXPECT_EQ(R.Headers, NoCache);
  const TPageForm ActionsForm{"action", {"Shutdown", "Lock Workstation"}, false, "Execute"};
  // The links are relative: they lead to "/info", "/screenshot" and "/close".
  const std::vector<std::string> Links = {"\"info\">Information on Computer",
                                          "\"screenshot\">Screenshot of a Desktop",
                                          "\"close\">Close the Application"};
  std::string Inner = InnerOf(R.Body);
  EXPECT_EQ(FormsOf(Inner), (std::vector<TPageForm>{ActionsForm, {"preset", {}, false, "Start"}}));
  EXPECT_EQ(Between(Inner, "<h3>", "</h3>"),
            (std::vector<std::string>{"Actions:", "Presets:", "Other links:"}));
  EXPECT_EQ(Between(Inner, "<a href=", "</a>"), Links);
  EXPECT_EQ(Between(Inner, "action=\"preset\">\r<h3>Presets:</h3><table><tr><td>\r", "</td>"),
            std::vector<std::string>{"(no presets were found)<br>\r"});
  // Nothing is chosen for the user.
  EXPECT_EQ(Inner.find("checked"), std::string::npos);

  // Presets in the order given, and the command forms once they are allowed.
  Fake.Presets = {"Evening",
                  "w\xC3\xA9"
                  "ek"};
  Config.AllowCmdExec = true;
  R = Serve("/");
  Inner = InnerOf(R.Body);
  EXPECT_EQ(FormsOf(Inner), (std::vector<TPageForm>{ActionsForm,
                                                    {"preset",
                                                     {"Evening",
                                                      "w\xC3\xA9"
                                                      "ek"},
                                                     false,
                                                     "Start"},
                                                    {"run", {}, true, "Run"},
                                                    {"kill", {}, true, "Kill"}}));
  EXPECT_EQ(Between(Inner, "<h3>", "</h3>"),
            (std::vector<std::string>{
                "Actions:", "Presets:", "Run Command:", "Kill Process:", "Other links:"}));
  EXPECT_EQ(Between(Inner, "<a href=", "</a>"), Links);
  EXPECT_EQ(Inner.find("(no presets were found)"), std::string::npos);
  EXPECT_TRUE(Posts.empty());
}

TEST_F(HandlerTest, MainPageEscapesHostileNamesButKeepsBlanks) {
  Captions = {"Say \"hi\" & <b>'bye'</b>"};
  Fake.Presets = {"\"><script>x()</script>"};
  const std::string Inner = InnerOf(Serve("/").Body);
  const std::vector<TPageForm> Forms = FormsOf(Inner);
  ASSERT_EQ(Forms.size(), 2u);
  EXPECT_EQ(Forms[0].Choices,
            std::vector<std::string>{"Say &quot;hi&quot; &amp; &lt;b&gt;&#39;bye&#39;&lt;/b&gt;"});
  EXPECT_EQ(Forms[1].Choices,
            std::vector<std::string>{"&quot;&gt;&lt;script&gt;x()&lt;/script&gt;"});
  EXPECT_EQ(Inner.find("<script>"), std::string::npos);
  EXPECT_EQ(Inner.find("&nbsp;"), std::string::npos);
}

TEST_F(HandlerTest, ActionRouteSendsTheCaptionUnchanged) {
  const std::string Missing =
      Page("<b>Action is missing or incorrect,<br>please try again...</b>\r");
  EXPECT_EQ(Serve("/action").Body, Missing);
  EXPECT_EQ(Serve("/action?name=").Body, Missing);
  EXPECT_EQ(Serve("/action?other=Shutdown").Body, Missing);
  EXPECT_TRUE(Posts.empty());

  THttpResponse R = Serve("/action?name=Lock+Workstation");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Body, Page("<b>\"Lock&nbsp;Workstation\" action has been sent!</b>\r"));
  R = Serve("/action?NAME=%3Cb%22");
  EXPECT_EQ(R.Body, Page("<b>\"&lt;b&quot;\" action has been sent!</b>\r"));
  // No check whether such an action exists: the main window decides.
  Serve("/action?name=No+Such+Thing");
  const std::vector<std::string> Expected = {RunAction + "Lock Workstation", RunAction + "<b\"",
                                             RunAction + "No Such Thing"};
  EXPECT_EQ(Posts, Expected);
}

TEST_F(HandlerTest, PresetRouteTakesOnlyBareNames) {
  for (const char* Target : {"/preset?name=a%2Fb", "/preset?name=a%5Cb", "/preset?name=C%3Ax",
                             "/preset?name=x%00.kvp", "/preset?name=%0Ax"}) {
    SCOPED_TRACE(Target);
    const THttpResponse R = Serve(Target);
    EXPECT_EQ(R.Status, 302);
    EXPECT_EQ(R.Location, "/");
    EXPECT_EQ(R.Body, "");
  }
  EXPECT_TRUE(Posts.empty());
  EXPECT_EQ(Serve("/preset?name=My+%26+%22Week%22").Body,
            Page("<b>\"My&nbsp;&amp;&nbsp;&quot;Week&quot;\" preset has been sent!</b>\r"));
  // An empty name restarts the planner with the project as it is.
  EXPECT_EQ(Serve("/preset").Body, Page("<b>\"\" preset has been sent!</b>\r"));
  Serve("/preset?name=..");
  const std::vector<std::string> Expected = {RunPreset + "My & \"Week\"", RunPreset,
                                             RunPreset + ".."};
  EXPECT_EQ(Posts, Expected);
}

TEST_F(HandlerTest, CommandRoutesOnlyWhenAllowed) {
  for (const char* Target : {"/run?command=true", "/kill?command=bash"}) {
    SCOPED_TRACE(Target);
    EXPECT_EQ(Serve(Target).Status, 302);
  }
  EXPECT_TRUE(Fake.Take().empty());

  Config.AllowCmdExec = true;
  EXPECT_EQ(Serve("/run?command=xterm+-e+%22a+b%22").Body,
            Page("<b>Command:</b> xterm&nbsp;-e&nbsp;&quot;a&nbsp;b&quot;<br><br><b>Executed "
                 "successfully.</b>\r"));
  Fake.RunResult = -1;
  EXPECT_EQ(Serve("/run").Body, Page("<b>Command:</b> <br><br><b>Failed to execute!</b>\r"));
  EXPECT_EQ(Serve("/kill?command=Nothing").Body,
            Page("<b>Process:</b> Nothing<br><br><b>Did not find any processes matching this "
                 "name!</b>\r"));
  Fake.Killed = 3;
  EXPECT_EQ(Serve("/kill?command=bash").Body,
            Page("<b>Process:</b> bash<br><br><b>Killed 3 process(es).</b>\r"));
  const std::vector<std::string> Expected = {"run xterm -e \"a b\"", "run ", "kill Nothing",
                                             "kill bash"};
  EXPECT_EQ(Fake.Take(), Expected);
}

TEST_F(HandlerTest, InfoPageShowsUserUpTimeLoadAndProcesses) {
  std::string Inner = InnerOf(Serve("/info").Body);
  EXPECT_EQ(Shown(Inner, "User Logged In:"), "alice");
  EXPECT_EQ(Shown(Inner, "Up Time:"), "27:03:09");
  EXPECT_EQ(Shown(Inner, "CPU Usage:"), "7 %");
  EXPECT_EQ(ProcessesShown(Inner), (std::vector<std::string>{"systemd", "bash"}));
  EXPECT_NE(Inner.find("<b>Running Processes:</b><br><br>\r<textarea"), std::string::npos);

  // Past 49.7 days the up time goes on counting.
  Fake.UpTimeMs = (1ull << 32) + 97389000;
  EXPECT_EQ(Shown(InnerOf(Serve("/info").Body), "Up Time:"), "1220:05:56");
  Fake.UpTimeMs = 400ull * 24 * 3600 * 1000;
  EXPECT_EQ(Shown(InnerOf(Serve("/info").Body), "Up Time:"), "9600:00:00");

  // Names any local program can give itself are escaped.
  Fake.User = "a<b";
  Fake.Processes = {{"</textarea><script>x</script>", 7}, {"two words", 8}};
  Inner = InnerOf(Serve("/info").Body);
  EXPECT_EQ(Shown(Inner, "User Logged In:"), "a&lt;b");
  EXPECT_EQ(
      ProcessesShown(Inner),
      (std::vector<std::string>{"&lt;/textarea&gt;&lt;script&gt;x&lt;/script&gt;", "two words"}));

  Fake.ProcessesOk = false;
  EXPECT_EQ(ProcessesShown(InnerOf(Serve("/info").Body)), std::vector<std::string>{});
}

TEST_F(HandlerTest, AHandlerErrorIsPlainText) {
  Fake.CpuError = "<zq> sampler failed";
  const THttpResponse R = Serve("/info");
  EXPECT_EQ(R.Status, 500);
  EXPECT_EQ(R.ContentType, "text/plain");
  EXPECT_EQ(R.Body, "<zq> sampler failed");
  EXPECT_NE(SerializeHttpResponse(R).find("Pragma: no-cache\r\nCache-control: no-cache\r\n"),
            std::string::npos);
}

TEST_F(HandlerTest, ScreenshotIsAJpegOrAnEmpty500) {
  THttpResponse R = Serve("/screenshot");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.ContentType, "image/jpeg");
  EXPECT_EQ(R.Body, "\xFF\xD8jpeg");
  Fake.Jpeg.reset();
  R = Serve("/screenshot");
  EXPECT_EQ(R.Status, 500);
  EXPECT_FALSE(R.ContentType.has_value());
  EXPECT_EQ(R.Body, "");
}

TEST_F(HandlerTest, CloseRoutePostsTheCloseAndAnswers) {
  EXPECT_EQ(Serve("/close").Body, Page("<b>Program is closing...</b>\r"));
  EXPECT_EQ(Posts, std::vector<std::string>{Close});
}

TEST_F(HandlerTest, OtherPathsGoBackToTheMainPage) {
  for (const char* Target : {"/Info", "/action/", "//close", "/%2Fclose", "/close%00", "/./close",
                             "/x/../info", "*", "/index.html", "/screenshot.jpg"}) {
    SCOPED_TRACE(Target);
    const THttpResponse R = Serve(Target);
    EXPECT_EQ(R.Status, 302);
    EXPECT_EQ(R.Location, "/");
    EXPECT_EQ(R.Body, "");
    EXPECT_FALSE(R.ContentType.has_value());
    EXPECT_EQ(R.Headers, (THttpFields{{"Pragma", "no-cache"}, {"Cache-control", "no-cache"}}));
  }
  EXPECT_TRUE(Posts.empty());
  EXPECT_TRUE(Fake.Take().empty());
}

TEST_F(HandlerTest, SideEffectsRefuseOtherSites) {
  Config.AllowCmdExec = true;
  const THttpFields Foreign[] = {
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "cross-site"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-site"}},
      {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.example"}},
      {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:9999"}},
      {{"Host", "127.0.0.1:8080"}, {"Origin", "null"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Purpose", "prefetch;prerender"}},
      {{"Host", "127.0.0.1:8080"}, {"Purpose", "Prefetch"}},
      // The fetch metadata decides over a matching origin.
      {{"Host", "127.0.0.1:8080"},
       {"Sec-Fetch-Site", "cross-site"},
       {"Origin", "http://127.0.0.1:8080"}},
      // The page laid in another site's frame: its own requests are same-origin.
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Dest", "iframe"}, {"Sec-Fetch-Site", "same-origin"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Dest", "frame"}, {"Sec-Fetch-Site", "same-origin"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Dest", "Embed"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Dest", "object"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Dest", "fencedframe"}},
      // Only a Referer to tell where the request comes from.
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://evil.example/page"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "https://127.0.0.1:8080/"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:9999/"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:8080.evil.example/"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:8080@evil.example/"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "garbage"}},
  };
  const char* SideEffects[] = {"/action?name=Shutdown", "/preset?name=a", "/run?command=x",
                               "/kill?command=x", "/close"};
  for (const THttpFields& Headers : Foreign)
    for (const char* Target : SideEffects) {
      SCOPED_TRACE(std::string(Target) + " " + Headers[1].first + ": " + Headers[1].second);
      const THttpResponse R = Serve(Get(Target, Headers));
      EXPECT_EQ(R.Status, 302);
      EXPECT_EQ(R.Location, "/");
    }
  EXPECT_TRUE(Posts.empty());
  EXPECT_TRUE(Fake.Take().empty());

  // Reading pages stays open to links from elsewhere.
  EXPECT_EQ(Serve(Get("/", Foreign[0])).Status, 200);
  // The page's own forms, a typed address, and clients that send no such headers.
  const THttpFields Own[] = {
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-origin"}},
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "none"}},
      {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}},
      {{"Host", "127.0.0.1:8080"}},
      {{"Host", "127.0.0.1:8080"},
       {"Sec-Fetch-Dest", "document"},
       {"Sec-Fetch-Site", "same-origin"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:8080/"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:8080?x"}},
      {{"Host", "127.0.0.1:8080"}, {"Referer", "http://127.0.0.1:8080"}},
      // The fetch metadata decides over a Referer.
      {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-origin"}, {"Referer", "http://x/"}},
  };
  for (const THttpFields& Headers : Own)
    EXPECT_EQ(Serve(Get("/action?name=Shutdown", Headers)).Status, 200);
  EXPECT_EQ(Posts.size(), std::size(Own));
}

TEST_F(HandlerTest, LoopbackListenerAcceptsOnlyLoopbackHosts) {
  const struct {
    std::optional<std::string> Host;
    int Status;
  } Cases[] = {
      {"127.0.0.1", 200},
      {"127.0.0.1:8080", 200},
      {"127.1.2.3:80", 200},
      {"localhost", 200},
      {"LocalHost:8080", 200},
      {std::nullopt, 400},
      {"", 400},
      {"evil.example", 400},
      {"evil.example:8080", 400},
      {"127.0.0.1.evil.example", 400},
      {"localhost.evil.example", 400},
      {"127.0.0.1:", 400},
      {"127.0.0.1:80x", 400},
      {"10.0.0.1", 400},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Host.value_or("<none>"));
    THttpFields Headers;
    if (C.Host)
      Headers.emplace_back("Host", *C.Host);
    const THttpResponse R = Serve(Get("/close", Headers));
    EXPECT_EQ(R.Status, C.Status);
    if (C.Status == 400) {
      EXPECT_EQ(SerializeHttpResponse(R), HttpErrorResponse(400));
    }
  }
  EXPECT_EQ(Posts.size(), 5u);
  // Refused before the credentials are even looked at.
  Config = Settings("Admin", "pw");
  EXPECT_EQ(Serve(Get("/info", {{"Host", "evil.example"}})).Status, 400);
  EXPECT_TRUE(Fake.Take().empty());
  // A listener on another address is reached by any name.
  Config = Settings("", "", false, "192.0.2.1");
  EXPECT_EQ(Serve(Get("/", {{"Host", "korvane.lan"}})).Status, 200);
}

// ---------------------------------------------------------------------------------------------
// The server object on loopback

int Connect(std::uint16_t Port) {
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

std::string Exchange(std::uint16_t Port, const std::string& Request) {
  const int Fd = Connect(Port);
  if (Fd < 0)
    return "<no connection>";
  send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL);
  std::string Out;
  char Buffer[65536];
  for (;;) {
    pollfd P{Fd, POLLIN, 0};
    if (poll(&P, 1, 5000) <= 0) {
      Out += "<timeout>";
      break;
    }
    const ssize_t N = recv(Fd, Buffer, sizeof Buffer, 0);
    if (N <= 0)
      break;
    Out.append(Buffer, static_cast<std::size_t>(N));
  }
  close(Fd);
  return Out;
}

std::string Basic(const std::string& S) {
  static const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  for (std::size_t I = 0; I < S.size(); I += 3) {
    const std::size_t Left = S.size() - I;
    const auto B = [&](std::size_t K) {
      return K < Left ? static_cast<unsigned>(static_cast<unsigned char>(S[I + K])) : 0u;
    };
    const unsigned V = (B(0) << 16) | (B(1) << 8) | B(2);
    Out += Alphabet[(V >> 18) & 63];
    Out += Alphabet[(V >> 12) & 63];
    Out += Left > 1 ? Alphabet[(V >> 6) & 63] : '=';
    Out += Left > 2 ? Alphabet[V & 63] : '=';
  }
  return Out;
}

std::string Request(const std::string& Method, const std::string& Target,
                    const std::string& Extra = "") {
  return Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Extra + "\r\n";
}

// A main window on the fake loop that keeps what reaches it.
class ServerTest : public ::testing::Test {
 protected:
  TFakeContext F;
  TFakeSystem Fake;
  TFakeWorld World;
  TKvContext Items{F.Context};
  TKvActions ActionTypes;
  std::vector<std::string> Received;
  HWND Window = 0;
  std::unique_ptr<TServer> Server;

  void SetUp() override {
    AddActionToList(ActionTypes, std::make_unique<TFakeAction>(Items, World, "A", "Shutdown"));
    AddActionToList(ActionTypes, std::make_unique<TFakeAction>(Items, World, "B", "Alarm", false));
    AddActionToList(ActionTypes,
                    std::make_unique<TFakeAction>(Items, World, "C", "Lock Workstation"));
    Window = F.Loop.AllocateHWnd([this](TMessage& M) {
      const auto* Text = dynamic_cast<const TStringPayload*>(M.Payload.get());
      Received.push_back(std::to_string(M.Msg) + " " + (Text ? Text->Text : "<none>"));
    });
    // These tests refuse many guesses in a row; the slowing down has tests of its own.
    TLoginThrottleOptions Unthrottled;
    Unthrottled.FreeFailures = std::numeric_limits<std::size_t>::max();
    Server = std::make_unique<TServer>(F.Loop, ActionTypes, Fake.Make(), THttpServerOptions{},
                                       Unthrottled);
    Server->SetMainWindow(Window);
  }
  void TearDown() override {
    Server.reset();
    FreeActionList(ActionTypes);
  }

  void Start(const TWebSettings& S) { Server->Start(std::make_shared<const TWebSettings>(S)); }
  std::string Ask(const std::string& Bytes) { return Exchange(Server->BoundPort(), Bytes); }
  std::vector<std::string> Delivered() {
    F.Loop.runUntilIdle();
    return std::exchange(Received, {});
  }
};

TEST_F(ServerTest, PostsReachTheMainWindowWithTheirText) {
  Start(Settings("", ""));
  ASSERT_NE(Server->BoundPort(), 0);
  const std::string Reply = Ask(Request("GET", "/action?name=Lock+Workstation"));
  EXPECT_EQ(Reply.substr(0, 15), "HTTP/1.1 200 OK");
  Ask(Request("POST", "/preset",
              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n\r\n"
              "name=Ev%26n"));
  Ask(Request("GET", "/close"));
  const std::vector<std::string> Expected = {RunAction + "Lock Workstation", RunPreset + "Ev&n",
                                             Close + "<none>"};
  EXPECT_EQ(Delivered(), Expected);

  // The main page lists only what may run directly, from the registry.
  const std::string Page = Ask(Request("GET", "/"));
  EXPECT_NE(Page.find("value=\"Shutdown\""), std::string::npos);
  EXPECT_NE(Page.find("value=\"Lock Workstation\""), std::string::npos);
  EXPECT_EQ(Page.find("Alarm"), std::string::npos);

  // The server's own posts go the same way.
  Server->PostRunAction("Shutdown");
  Server->PostRunPreset("x");
  EXPECT_EQ(Delivered(), (std::vector<std::string>{RunAction + "Shutdown", RunPreset + "x"}));
}

TEST_F(ServerTest, NothingIsPostedWithoutAMainWindow) {
  Start(Settings("", ""));
  Server->SetMainWindow(0);
  Ask(Request("GET", "/action?name=Shutdown"));
  Server->PostRunAction("Shutdown");
  EXPECT_TRUE(Delivered().empty());

  // A window that went away: the post and its text are dropped.
  Server->SetMainWindow(Window);
  F.Loop.DeallocateHWnd(Window);
  Ask(Request("GET", "/preset?name=x"));
  Ask(Request("GET", "/close"));
  EXPECT_TRUE(Delivered().empty());
  EXPECT_EQ(F.Loop.PendingPosts(), 0u);
}

TEST_F(ServerTest, HeadHasTheGetHeadersAndItsSideEffects) {
  Start(Settings("", ""));
  const std::string Got = Ask(Request("GET", "/action?name=Shutdown"));
  const std::string Headed = Ask(Request("HEAD", "/action?name=Shutdown"));
  EXPECT_EQ(Headed, Got.substr(0, Got.find("\r\n\r\n") + 4));
  EXPECT_NE(Headed.find("Content-Length: "), std::string::npos);
  EXPECT_EQ(Delivered().size(), 2u);
}

TEST_F(ServerTest, RefusedRequestsGetTheRealmAndDoNothing) {
  Start(Settings("Admin", "pw", true));
  const std::string Refusal =
      "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\n"
      "Content-Length: 49\r\nWWW-Authenticate: Basic realm=\"Korvane Web Interface\"\r\n"
      "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n\r\n"
      "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>";
  const std::string Credentials[] = {
      "",
      "Authorization: Basic " + Basic("Admin:wrong") + "\r\n",
      "Authorization: Basic " + Basic("admin:pw") + "\r\n",
      "Authorization: Basic " + Basic(" Admin:pw") + "\r\n",
      "Authorization: Basic " + Basic("Admin: pw") + "\r\n",
      "Authorization: Basic " + Basic("Admin:") + "\r\n",
      "Authorization: Basic " + Basic("Admin") + "\r\n",
      "Authorization: Basic " + Basic("Admin\0:pw"s) + "\r\n",
      "Authorization: Basic " + Basic("Admin:pw\0"s) + "\r\n",
      "Authorization: Bearer " + Basic("Admin:pw") + "\r\n",
      "Authorization: Digest username=\"Admin\"\r\n",
      "Authorization: " + Basic("Admin:pw") + "\r\n",
      "Authorization: Basic " + Basic("Admin:pw").substr(1) + "\r\n",
      "Authorization: Basic " + Basic("x:y") + "\r\nAuthorization: Basic " + Basic("Admin:pw") +
          "\r\n",
      "Authorization: Basic " + std::string(12000, 'A') + "\r\n",
  };
  const char* Targets[] = {"/close",
                           "/run?command=true",
                           "/kill?command=bash",
                           "/action?name=Shutdown",
                           "/preset?name=a",
                           "/screenshot",
                           "/info",
                           "/",
                           "/nowhere"};
  for (const std::string& Auth : Credentials)
    for (const char* Target : Targets) {
      SCOPED_TRACE(std::string(Target) + " with " + Auth);
      EXPECT_EQ(Ask(Request("GET", Target, Auth)), Refusal);
    }
  EXPECT_TRUE(Fake.Take().empty());
  EXPECT_TRUE(Delivered().empty());

  // Ways around the routes and the parser, without credentials: refused, nothing runs.
  const std::string Sneaky[] = {
      Request("GET", "//close"),
      Request("GET", "/%63lose"),
      Request("GET", "/close%00"),
      Request("GET", "/./close"),
      Request("GET", "http://x/close"),
      Request("GET", "*"),
      "GET /close\r\nHost: 127.0.0.1\r\n\r\n",
      Request("get", "/close"),
      Request("PUT", "/close"),
      Request("DELETE", "/close"),
      Request("OPTIONS", "/close"),
      Request("TRACE", "/close"),
      "GET /close HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization : Basic " + Basic("Admin:pw") +
          "\r\n\r\n",
      "GET /close HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic\r\n " + Basic("Admin:pw") +
          "\r\n\r\n",
      "GET /close HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nTransfer-Encoding: "
      "chunked\r\n\r\n",
      "GET /close HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -1\r\n\r\n",
      // A good request with a bad one behind it: only the first is answered.
      Request("GET", "/", "Authorization: Basic " + Basic("Admin:pw") + "\r\n") +
          Request("GET", "/close"),
  };
  for (const std::string& Bytes : Sneaky) {
    SCOPED_TRACE(Bytes);
    const std::string Reply = Ask(Bytes);
    const std::string Status = Reply.substr(0, 12);
    EXPECT_TRUE(Status == "HTTP/1.1 401" || Status == "HTTP/1.1 400" || Status == "HTTP/1.1 501" ||
                Status == "HTTP/1.1 200")
        << Reply;
  }
  EXPECT_EQ(Fake.Take(), std::vector<std::string>{"presets"});
  EXPECT_TRUE(Delivered().empty());

  // The right pair, with the scheme in any case and the header name in lower case.
  for (const std::string& Auth : {"Authorization: Basic " + Basic("Admin:pw") + "\r\n",
                                  "authorization: bAsIc " + Basic("Admin:pw") + "\r\n"}) {
    EXPECT_EQ(Ask(Request("GET", "/action?name=Shutdown", Auth)).substr(0, 15), "HTTP/1.1 200 OK");
  }
  EXPECT_EQ(Delivered().size(), 2u);
}

TEST_F(ServerTest, EachStartUsesItsOwnSettings) {
  Start(Settings("Admin", "pw"));
  const std::string Good = "Authorization: Basic " + Basic("Admin:pw") + "\r\n";
  const std::string New = "Authorization: Basic " + Basic("Admin:new") + "\r\n";
  EXPECT_EQ(Ask(Request("GET", "/", Good)).substr(0, 12), "HTTP/1.1 200");
  Server->Restart(std::make_shared<const TWebSettings>(Settings("Admin", "new")));
  EXPECT_EQ(Ask(Request("GET", "/", Good)).substr(0, 12), "HTTP/1.1 401");
  EXPECT_EQ(Ask(Request("GET", "/", New)).substr(0, 12), "HTTP/1.1 200");
  // The command switch comes with the same snapshot.
  EXPECT_EQ(Ask(Request("GET", "/run?command=true", New)).substr(0, 12), "HTTP/1.1 302");
}

TEST_F(ServerTest, StartAndStopFollowTheServerStates) {
  // Stop on a server never created does nothing; Restart then starts it.
  Server->Stop();
  EXPECT_FALSE(Server->IsCreated());
  Server->Restart(std::make_shared<const TWebSettings>(Settings("", "")));
  EXPECT_TRUE(Server->IsCreated());
  const std::uint16_t Port = Server->BoundPort();
  ASSERT_NE(Port, 0);

  // A second server on the same port: the bind error, and the server stays created.
  TServer Other(F.Loop, ActionTypes, Fake.Make());
  const struct {
    std::string IP;
    std::uint16_t Port;
    std::string Text;
  } Cases[] = {
      {"127.0.0.1", Port,
       "Could not bind socket: Address already in use (127.0.0.1:" + std::to_string(Port) + ")"},
      {"192.0.2.1", 0, "Could not bind socket: Cannot assign requested address (192.0.2.1:0)"},
      {"", 80, "Could not bind socket: Cannot assign requested address (:80)"},
      {"my-host", 80, "Could not bind socket: Cannot assign requested address (my-host:80)"},
      {"1.2.3", 80, "Could not bind socket: Cannot assign requested address (1.2.3:80)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.IP);
    TWebSettings S = Settings("", "", false, C.IP);
    S.Port = C.Port;
    try {
      Other.Start(std::make_shared<const TWebSettings>(S));
      ADD_FAILURE() << "started";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Text);
    }
    EXPECT_TRUE(Other.IsCreated());
    EXPECT_EQ(Other.BoundPort(), 0);
  }
  // A later start with a good address works.
  Other.Restart(std::make_shared<const TWebSettings>(Settings("", "")));
  EXPECT_NE(Other.BoundPort(), 0);

  // Start while listening stops first; a canonical address form is accepted.
  TWebSettings Same = Settings("", "", false, "127.000.000.001");
  Same.Port = Port;
  Server->Start(std::make_shared<const TWebSettings>(Same));
  EXPECT_EQ(Server->BoundPort(), Port);
  EXPECT_EQ(Ask(Request("GET", "/close")).substr(0, 12), "HTTP/1.1 200");

  Server->Stop();
  EXPECT_FALSE(Server->IsCreated());
  EXPECT_EQ(Exchange(Port, Request("GET", "/close")), "<no connection>");
  Server->PostRunAction("Shutdown");  // the main window is still there
  EXPECT_EQ(Delivered(), (std::vector<std::string>{Close + "<none>", RunAction + "Shutdown"}));
}

TEST_F(ServerTest, AtMostTwoCapturesRunAtOnce) {
  // Each capture holds a whole screen in memory and an X connection of its own.
  std::mutex M;
  std::condition_variable Cv;
  int Inside = 0, Most = 0;
  bool Release = false;
  TServerSystem System = Fake.Make();
  System.CaptureDesktopToJpeg = [&](std::string& Stream) {
    std::unique_lock<std::mutex> G(M);
    Most = std::max(Most, ++Inside);
    Cv.notify_all();
    Cv.wait_for(G, std::chrono::seconds(5), [&] { return Release; });
    --Inside;
    Stream = "\xFF\xD8";
    return true;
  };
  TServer Capturing(F.Loop, ActionTypes, System);
  Capturing.Start(std::make_shared<const TWebSettings>(Settings("", "")));
  std::vector<std::string> Replies(3);
  std::vector<std::thread> Clients;
  for (auto& Reply : Replies)
    Clients.emplace_back(
        [&] { Reply = Exchange(Capturing.BoundPort(), Request("GET", "/screenshot")); });
  {
    std::unique_lock<std::mutex> G(M);
    EXPECT_TRUE(Cv.wait_for(G, std::chrono::seconds(5), [&] { return Inside == 2; }));
    // The third waits for a slot rather than joining in.
    EXPECT_FALSE(Cv.wait_for(G, std::chrono::milliseconds(100), [&] { return Inside > 2; }));
    Release = true;
    Cv.notify_all();
  }
  for (auto& T : Clients)
    T.join();
  EXPECT_EQ(Most, 2);
  for (const std::string& Reply : Replies)
    EXPECT_EQ(Reply.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(WebServerCaptions, CopiesTheDirectlyRunnableCaptionsInOrder) {
  TFakeContext F;
  TFakeWorld World;
  TKvContext Items{F.Context};
  TKvActions Types;
  AddActionToList(Types, std::make_unique<TFakeAction>(Items, World, "A", "One", true));
  AddActionToList(Types, std::make_unique<TFakeAction>(Items, World, "B", "Two", false));
  AddActionToList(Types, std::make_unique<TFakeAction>(Items, World, "C", "Three", true));
  EXPECT_EQ(DirectlyRunnableCaptions(Types), (std::vector<std::string>{"One", "Three"}));
  FreeActionList(Types);
}

// ---------------------------------------------------------------------------------------------
// The real screen capture through the route

TEST(WebScreenshot, SendsTheScreenAsJpegOrFailsCleanly) {
  TFakeContext F;
  TKvActions None;
  TServerSystem System = SystemServerRoutines("/nonexistent");
  TServer Server(F.Loop, None, System);
  Server.Start(std::make_shared<const TWebSettings>(Settings("", "")));
  const std::string Ask = Request("GET", "/screenshot");

  const TEnvScope NoDisplay("DISPLAY", std::nullopt);
  EXPECT_EQ(Exchange(Server.BoundPort(), Ask),
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n"
            "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"
            "Pragma: no-cache\r\nCache-control: no-cache\r\n\r\n");

  TXvfbRig Rig(TXvfbRig::TOptions{320, 240, false});
  const std::string Reply = Exchange(Server.BoundPort(), Ask);
  const std::size_t BodyAt = Reply.find("\r\n\r\n") + 4;
  const std::string HeadPart = Reply.substr(0, BodyAt);
  EXPECT_EQ(HeadPart.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_NE(HeadPart.find("\r\nContent-Type: image/jpeg\r\n"), std::string::npos);
  EXPECT_NE(HeadPart.find("\r\nContent-Length: " + std::to_string(Reply.size() - BodyAt) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(Reply.substr(BodyAt, 2), "\xFF\xD8");
  EXPECT_EQ(Reply.substr(Reply.size() - 2), "\xFF\xD9");
}

// ---------------------------------------------------------------------------------------------
// Guessing, framing and waiting

TEST_F(HandlerTest, FailedLoginsFromOneAddressAreSlowedDown) {
  Config = Settings("Admin", "pw");
  std::int64_t Now = 5000000;
  TLoginThrottleOptions O;
  O.NowMs = [&] { return Now; };
  TLoginThrottle Slowing(O);
  Throttle = &Slowing;
  const auto Try = [&](const std::string& Credentials, const std::string& From) {
    THttpFields Headers = {{"Host", "127.0.0.1"}};
    if (!Credentials.empty())
      Headers.emplace_back("Authorization", "Basic " + Basic(Credentials));
    THttpRequest R = Get("/", Headers);
    R.PeerAddress = From;
    return Serve(R);
  };
  // Five failures within the minute are answered at once.
  for (int I = 0; I < 5; ++I) {
    const THttpResponse R = Try("Admin:guess" + std::to_string(I), "10.0.0.1");
    EXPECT_EQ(R.Status, 401);
    EXPECT_EQ(R.DelayMs, 0) << I;
    Now += 1000;
  }
  // Each further one waits a second, one after another however many arrive at once.
  EXPECT_EQ(Try("Admin:x", "10.0.0.1").DelayMs, 1000);
  EXPECT_EQ(Try("Admin:y", "10.0.0.1").DelayMs, 2000);
  Now += 2000;
  const THttpResponse Slowed = Try("Admin:z", "10.0.0.1");
  EXPECT_EQ(Slowed.Status, 401);
  EXPECT_EQ(Slowed.Realm, WebRealm);
  EXPECT_EQ(Slowed.DelayMs, 1000);
  // Another address is not held back, nor are requests that send no credentials.
  EXPECT_EQ(Try("Admin:x", "10.0.0.2").DelayMs, 0);
  for (int I = 0; I < 10; ++I)
    EXPECT_EQ(Try("", "10.0.0.3").DelayMs, 0);
  EXPECT_EQ(Try("Admin:x", "10.0.0.3").DelayMs, 0);
  // The right password is never slowed, and its address starts afresh.
  const THttpResponse Right = Try("Admin:pw", "10.0.0.1");
  EXPECT_EQ(Right.Status, 200);
  EXPECT_EQ(Right.DelayMs, 0);
  EXPECT_EQ(Try("Admin:x", "10.0.0.1").DelayMs, 0);
  // Failures older than the window no longer count.
  for (int I = 0; I < 4; ++I)
    Try("Admin:x", "10.0.0.4");
  Now += 60000;
  EXPECT_EQ(Try("Admin:x", "10.0.0.4").DelayMs, 0);
  EXPECT_TRUE(Posts.empty());
}

TEST(WebLoginThrottle, RemembersABoundedNumberOfAddresses) {
  std::int64_t Now = 0;
  TLoginThrottleOptions O;
  O.NowMs = [&] { return Now; };
  O.FreeFailures = 0;
  O.MaxAddresses = 3;
  TLoginThrottle Slowing(O);
  EXPECT_EQ(Slowing.Failed("a"), 1000);
  for (const char* A : {"b", "c", "d", "e"}) {
    Now += 10;
    EXPECT_EQ(Slowing.Failed(A), 1000) << A;
  }
  // The stalest were forgotten to make room; the newest still waits its turn.
  EXPECT_EQ(Slowing.Failed("a"), 1000);
  EXPECT_EQ(Slowing.Failed("e"), 2000);
}

TEST_F(ServerTest, EveryReplyForbidsFramingAndSaysItsStatus) {
  Start(Settings("Admin", "pw", true));
  Fake.Jpeg.reset();
  const std::string Good = "Authorization: Basic " + Basic("Admin:pw") + "\r\n";
  const struct {
    std::string Bytes;
    std::string Status;
  } Cases[] = {
      {Request("GET", "/", Good), "200 OK"},
      {Request("GET", "/nowhere", Good), "302 Found"},
      {Request("GET", "/"), "401 Unauthorized"},
      {Request("GET", "/screenshot", Good), "500 Internal Server Error"},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\n" + Good + "\r\n", "400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n" + Good + "\r\n",
       "400 Bad Request"},
      {Request("DELETE", "/", Good), "501 Not Implemented"},
      {Request("GET", "/" + std::string(9000, 'a'), Good), "414 URI Too Long"},
      // Laid in another site's frame, or sent from another site's page with only a Referer.
      {Request("GET", "/close", Good + "Sec-Fetch-Dest: iframe\r\nSec-Fetch-Site: same-origin\r\n"),
       "302 Found"},
      {Request("GET", "/close", Good + "Referer: http://evil.example/\r\n"), "302 Found"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Bytes.substr(0, 60));
    const std::string Reply = Ask(C.Bytes);
    EXPECT_EQ(Reply.substr(0, 9 + C.Status.size()), "HTTP/1.1 " + C.Status);
    const std::string Head = Reply.substr(0, Reply.find("\r\n\r\n") + 2);
    EXPECT_NE(Head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos);
    EXPECT_NE(Head.find("\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"),
              std::string::npos);
  }
  EXPECT_TRUE(Delivered().empty());
}

TEST_F(ServerTest, ASlowedRefusalHoldsNoSlotAndTheRightPasswordGoesFirst) {
  std::atomic<std::int64_t> Now{1000000};
  TLoginThrottleOptions Slow;
  Slow.NowMs = [&] { return Now.load(); };
  THttpServerOptions OneSlot;
  OneSlot.MaxConnections = 1;
  TServer Guarded(F.Loop, ActionTypes, Fake.Make(), OneSlot, Slow);
  Guarded.Start(std::make_shared<const TWebSettings>(Settings("Admin", "pw")));
  const std::string Wrong =
      Request("GET", "/", "Authorization: Basic " + Basic("Admin:guess") + "\r\n");
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(Exchange(Guarded.BoundPort(), Wrong).substr(0, 12), "HTTP/1.1 401") << I;
  // The sixth guess waits for its refusal; meanwhile the one slot serves the right password.
  const int Guess = Connect(Guarded.BoundPort());
  ASSERT_GE(Guess, 0);
  ASSERT_EQ(send(Guess, Wrong.data(), Wrong.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(Wrong.size()));
  EXPECT_EQ(Exchange(Guarded.BoundPort(),
                     Request("GET", "/", "Authorization: Basic " + Basic("Admin:pw") + "\r\n"))
                .substr(0, 15),
            "HTTP/1.1 200 OK");
  pollfd P{Guess, POLLIN, 0};
  EXPECT_EQ(poll(&P, 1, 0), 0) << "the refusal left without its delay";
  std::string Refusal;
  char Buffer[4096];
  for (ssize_t N; poll(&P, 1, 5000) > 0 && (N = recv(Guess, Buffer, sizeof Buffer, 0)) > 0;)
    Refusal.append(Buffer, static_cast<std::size_t>(N));
  close(Guess);
  EXPECT_EQ(Refusal.substr(0, 25), "HTTP/1.1 401 Unauthorized");
  EXPECT_NE(Refusal.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos);
}

TEST_F(ServerTest, RequestsWaitingForACaptureAreServedNotFailed) {
  // Two captures hang; the others wait as long as that takes, and none is reported failed.
  std::mutex M;
  std::condition_variable Cv;
  int Entered = 0;
  bool Release = false;
  TServerSystem System = Fake.Make();
  System.CaptureDesktopToJpeg = [&](std::string& Stream) {
    std::unique_lock<std::mutex> G(M);
    const int Mine = ++Entered;
    Cv.notify_all();
    Cv.wait_for(G, std::chrono::seconds(20), [&] { return Release; });
    Stream = "\xFF\xD8";
    // The last capture fails: that, and only that, is a 500.
    return Mine < 12;
  };
  TServer Capturing(F.Loop, ActionTypes, System);
  Capturing.Start(std::make_shared<const TWebSettings>(Settings("", "")));
  std::vector<std::string> Replies(12);
  std::vector<std::thread> Clients;
  for (auto& Reply : Replies)
    Clients.emplace_back(
        [&] { Reply = Exchange(Capturing.BoundPort(), Request("GET", "/screenshot")); });
  {
    std::unique_lock<std::mutex> G(M);
    EXPECT_TRUE(Cv.wait_for(G, std::chrono::seconds(5), [&] { return Entered == 2; }));
    Release = true;
    Cv.notify_all();
  }
  for (auto& T : Clients)
    T.join();
  int Ok = 0, Failed = 0;
  for (const std::string& Reply : Replies) {
    Ok += Reply.substr(0, 15) == "HTTP/1.1 200 OK";
    Failed += Reply.substr(0, 12) == "HTTP/1.1 500";
  }
  EXPECT_EQ(Ok, 11);
  EXPECT_EQ(Failed, 1);
}

}  // namespace
