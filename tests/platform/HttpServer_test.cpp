/*
 * Exercises the HTTP parser, the response writer and the server, the first two as plain calls on
 * byte strings and the server over real loopback sockets. In the server tests raw clients send
 * literal request bytes, a handler answers, and the reply is read up to the close, so contents,
 * timing and connection handling are all checked from outside. Handlers run on the server's
 * threads, so state they share with a test is atomic or guarded by a mutex. Listen comes first
 * with port 0, and BoundPort then tells the clients where to connect. Counts of descriptors and
 * threads under /proc/self tie these tests to Linux.
 */
#include "platform/HttpServer.h"
#include "platform/HttpRequestParser.h"
#include "platform/HttpResponseWriter.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/Wait.h"

namespace {

using namespace std::string_literals;

// Every reply forbids being shown in another site's frame.
const std::string NoFraming =
    "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";

// ---------------------------------------------------------------------------------------------
// A raw client: whole bytes in, everything up to EOF out.

int Connect(std::uint16_t Port) {
  // The client lives in the same process as the server, so its socket also shows up when a handler
  // lists /proc/self/fd. Without SOCK_CLOEXEC the descriptor test would report the client's own
  // socket.
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection gives -1 and leaves no descriptor behind; the Stop test relies on this to
  // show that the port is closed.
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

// A send may take only part of the data, so the rest is cut from the front and sent again. An
// error ends the loop silently: some tests write to a server that may already have closed, and
// what then comes back is the real check.
void SendAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t N = send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
    if (N <= 0)
      return;
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
}

// Reads until the server closes; a bound keeps a broken server from hanging the test.
std::string ReadToEof(int Fd, int TimeoutMs = 5000) {
  std::string Out;
  char Buffer[65536];
  // One deadline covers the whole read, so a server that sends a byte now and then cannot stretch
  // it.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          Deadline - std::chrono::steady_clock::now())
                          .count();
    // The marker is added to what did arrive, so a reply that is complete but never followed by a
    // close still differs from the expected text.
    if (Left <= 0)
      return Out + "<timeout>";
    pollfd P{Fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time is worked
    // out afresh and decides whether to give up.
    if (poll(&P, 1, static_cast<int>(Left)) <= 0)
      continue;
    const ssize_t N = recv(Fd, Buffer, sizeof Buffer, 0);
    // End of stream and a reset both end the read. An empty result therefore means that the server
    // dropped the connection without sending a byte, which several tests check for.
    if (N <= 0)
      return Out;
    Out.append(Buffer, static_cast<std::size_t>(N));
  }
}

// The client does not close its sending side after the request. The reply is finished only when
// the server ends the stream by itself, so every use also checks that the server closes.
std::string Exchange(std::uint16_t Port, std::string_view Request) {
  const int Fd = Connect(Port);
  if (Fd < 0)
    return "<no connection>";
  SendAll(Fd, Request);
  std::string Reply = ReadToEof(Fd);
  close(Fd);
  return Reply;
}

// On /proc/self/fd the count includes the descriptor the iterator itself has open. This happens on
// each call alike, so only comparisons between counts mean anything, not a single value.
std::size_t CountEntries(const char* Dir) {
  std::size_t N = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir))
    ++N;
  return N;
}

// ---------------------------------------------------------------------------------------------
// The parser

struct TGoodCase {
  const char* Name;
  // A std::string rather than a C string, so that a case can hold a NUL byte through the s suffix.
  std::string Bytes;
  std::string Method;
  std::string Path;
  // Order and spelling of the names count in the comparison, and repeated names stay separate
  // pairs.
  THttpFields Params;
  std::string User;
  std::string Password;
};

TEST(HttpParser, ReadsGoodRequests) {
  const std::string Form = "application/x-www-form-urlencoded";
  // Take the query name=Lock+Workstation&x=%41%zz&Name=second&&flag: + becomes a blank, %41
  // becomes A, %zz is no hex pair and stays as written, the empty piece between && gives no pair,
  // and flag without = gets an empty value. In the path the + stays a +.
  const TGoodCase Cases[] = {
      {"plain", "GET /info HTTP/1.1\r\nHost: h\r\n\r\n", "GET", "/info", {}, "", ""},
      {"bare LF line ends", "GET /info HTTP/1.0\nHost: h\n\n", "GET", "/info", {}, "", ""},
      {"query pairs in order, + as blank in values only",
       "GET /a+b?name=Lock+Workstation&x=%41%zz&Name=second&&flag HTTP/1.1\r\n\r\n",
       "GET",
       "/a+b",
       {{"name", "Lock Workstation"}, {"x", "A%zz"}, {"Name", "second"}, {"flag", ""}},
       "",
       ""},
      {"path decoded, trailing % kept",
       "GET /%61ction%2Fx% HTTP/1.1\r\n\r\n",
       "GET",
       "/action/x%",
       {},
       "",
       ""},
      {"NUL decoded into the path",
       "GET /close%00 HTTP/1.1\r\n\r\n",
       "GET",
       "/close\0"s,
       {},
       "",
       ""},
      {"no dot-segment removal",
       "GET /x/../info HTTP/1.1\r\n\r\n",
       "GET",
       "/x/../info",
       {},
       "",
       ""},
      {"absolute form reduced to its path",
       "GET http://h:8080/info?x=1 HTTP/1.1\r\n\r\n",
       "GET",
       "/info",
       {{"x", "1"}},
       "",
       ""},
      {"absolute form without a path", "HEAD http://h HTTP/1.1\r\n\r\n", "HEAD", "/", {}, "", ""},
      {"asterisk stays", "GET * HTTP/1.1\r\n\r\n", "GET", "*", {}, "", ""},
      {"form body alone gives the pairs",
       "POST /action?name=query HTTP/1.1\r\nContent-Type: " + Form +
           "; charset=UTF-8\r\nContent-Length: 13\r\n\r\nname=body+one",
       "POST",
       "/action",
       {{"name", "body one"}},
       "",
       ""},
      {"form media type in other case",
       "POST /a HTTP/1.1\r\ncontent-type: Application/X-WWW-Form-URLEncoded\r\ncontent-length: "
       "3\r\n\r\nk=v",
       "POST",
       "/a",
       {{"k", "v"}},
       "",
       ""},
      {"other body types leave the query",
       "POST /a?k=q HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nk=v",
       "POST",
       "/a",
       {{"k", "q"}},
       "",
       ""},
      {"Basic credentials",
       "GET / HTTP/1.1\r\nAuthorization: Basic QWRtaW46cHc=\r\n\r\n",
       "GET",
       "/",
       {},
       "Admin",
       "pw"},
      {"lower-case header and scheme, tab, no padding",
       "GET / HTTP/1.1\r\nauthorization: basic\tQWRtaW46cHc\r\n\r\n",
       "GET",
       "/",
       {},
       "Admin",
       "pw"},
      {"the split is at the first colon",
       "GET / HTTP/1.1\r\nAuthorization: BASIC QTpiOmM=\r\n\r\n",
       "GET",
       "/",
       {},
       "A",
       "b:c"},
      {"no colon: all is the user",
       "GET / HTTP/1.1\r\nAuthorization: Basic QWRtaW4=\r\n\r\n",
       "GET",
       "/",
       {},
       "Admin",
       ""},
      {"other schemes are no credentials",
       "GET / HTTP/1.1\r\nAuthorization: Bearer QWRtaW46cHc=\r\n\r\n",
       "GET",
       "/",
       {},
       "",
       ""},
      {"no scheme is no credentials",
       "GET / HTTP/1.1\r\nAuthorization: QWRtaW46cHc=\r\n\r\n",
       "GET",
       "/",
       {},
       "",
       ""},
      {"bad base64 is no credentials",
       "GET / HTTP/1.1\r\nAuthorization: Basic QWRt*W46cHc=\r\n\r\n",
       "GET",
       "/",
       {},
       "",
       ""},
      {"the first header decides (good first)",
       "GET / HTTP/1.1\r\nAuthorization: Basic QWRtaW46cHc=\r\nAuthorization: Basic eDp5\r\n\r\n",
       "GET",
       "/",
       {},
       "Admin",
       "pw"},
      {"the first header decides (bad first)",
       "GET / HTTP/1.1\r\nAuthorization: Basic eDp5\r\nAuthorization: Basic QWRtaW46cHc=\r\n\r\n",
       "GET",
       "/",
       {},
       "x",
       "y"},
      {"a NUL inside the credentials is kept",
       "GET / HTTP/1.1\r\nAuthorization: Basic QWRtaW4AOnB3\r\n\r\n",
       "GET",
       "/",
       {},
       "Admin\0"s,
       "pw"},
  };
  for (const TGoodCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const THttpParseResult R = ParseHttpRequest(C.Bytes);
    // Prints the error status on failure, since the state alone does not tell which rule refused
    // the request. ASSERT also ends the whole test here, so the cases after a failing one do not
    // run.
    ASSERT_EQ(R.State, THttpParseState::Complete) << R.ErrorStatus;
    EXPECT_EQ(R.Request.Method, C.Method);
    EXPECT_EQ(R.Request.Path, C.Path);
    EXPECT_EQ(R.Request.Params, C.Params);
    EXPECT_EQ(R.Request.User, C.User);
    EXPECT_EQ(R.Request.Password, C.Password);
    // Each case holds exactly one request, so the parser must account for every byte, body
    // included: name=body+one is 13 bytes, as its Content-Length says.
    EXPECT_EQ(R.TotalBytes, C.Bytes.size());
  }
}

TEST(HttpParser, KeepsHeadersAndLooksUpWithoutCase) {
  // Blanks and tabs around a value are dropped while those inside stay: the X-A value of blank,
  // tab, blank, a, blank, b, tab becomes "a b".
  const THttpParseResult R =
      ParseHttpRequest("GET /?NAME=1&name=2 HTTP/1.1\r\nHost:  h:1 \r\nX-A: \t a b\t\r\n\r\n");
  ASSERT_EQ(R.State, THttpParseState::Complete);
  const THttpFields Headers = {{"Host", "h:1"}, {"X-A", "a b"}};
  // The list keeps the names as they were sent; case is ignored only on lookup.
  EXPECT_EQ(R.Request.Headers, Headers);
  // Must stop the test on null, because the next line dereferences the result of the same lookup.
  ASSERT_NE(R.Request.Header("host"), nullptr);
  EXPECT_EQ(*R.Request.Header("HOST"), "h:1");
  EXPECT_EQ(R.Request.Header("Origin"), nullptr);
  // With NAME=1 before name=2, a lookup of Name matches both and the first one wins.
  EXPECT_EQ(R.Request.Param("Name"), "1");
  // A missing parameter reads as empty text, while a missing header gives a null pointer. Callers
  // of Param thus cannot tell an absent name from an empty value.
  EXPECT_EQ(R.Request.Param("missing"), "");
  // The raw target keeps the query and is not decoded, unlike Path.
  EXPECT_EQ(R.Request.RawTarget, "/?NAME=1&name=2");
}

TEST(HttpParser, RefusesBadRequests) {
  // The oversized inputs are built from the default limits, so they stay too large when those
  // defaults change. The 65537 of the body case is a literal and would not follow.
  const THttpLimits Limits;
  // As long as the whole request line may be, so that "GET /" in front already pushes the line
  // past the limit, with or without a version and line end behind it.
  const std::string Big(Limits.MaxRequestLine, 'a');
  std::string ManyHeaders = "GET / HTTP/1.1\r\n";
  // The <= is intended: it writes MaxHeaderCount + 1 headers, numbered from 0, which is one more
  // than allowed.
  for (std::size_t I = 0; I <= Limits.MaxHeaderCount; ++I)
    ManyHeaders += "X-" + std::to_string(I) + ": v\r\n";
  ManyHeaders += "\r\n";
  // Malformed input gives 400, a method that is not served 501, a chunked body without a length
  // 411, and the size limits 413, 414 and 431. Where two rules meet, the order of the checks
  // shows: Content-Length together with chunked is 400, not 411, and a length too big for 64 bits
  // is 400, not 413.
  const struct {
    const char* Name;
    // The "not ended" cases carry no line end at all. They must fail at once instead of being
    // reported as incomplete, or a client could make the server buffer without bound by never
    // ending a line.
    std::string Bytes;
    int Status;
  } Cases[] = {
      {"no version", "GET /close\r\n\r\n", 400},
      {"two blanks", "GET  / HTTP/1.1\r\n\r\n", 400},
      {"unknown version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"empty request line", "\r\nGET / HTTP/1.1\r\n\r\n", 400},
      {"control byte in the target", "GET /a\tb HTTP/1.1\r\n\r\n", 400},
      {"lower-case method", "get / HTTP/1.1\r\n\r\n", 501},
      {"PUT", "PUT / HTTP/1.1\r\n\r\n", 501},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\n\r\n", 501},
      {"CONNECT", "CONNECT h:80 HTTP/1.1\r\n\r\n", 501},
      {"blank before the colon", "GET / HTTP/1.1\r\nAuthorization : Basic eDp5\r\n\r\n", 400},
      {"folded line", "GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", 400},
      {"no colon", "GET / HTTP/1.1\r\nX-A\r\n\r\n", 400},
      {"lone CR inside a value", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400},
      {"NUL inside a value", "GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n"s, 400},
      {"length with chunked",
       "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc", 400},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"length not decimal", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", 400},
      {"length with a sign", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nhost: evil.example\r\n\r\n", 400},
      {"two equal hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", 400},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
      {"body too large", "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
      {"request line too long", "GET /" + Big + " HTTP/1.1\r\n\r\n", 414},
      {"request line too long, not ended", "GET /" + Big, 414},
      {"headers too large",
       "GET / HTTP/1.1\r\nX-A: " + std::string(Limits.MaxHeaderBytes, 'b') + "\r\n\r\n", 431},
      {"headers too large, not ended",
       "GET / HTTP/1.1\r\nX-A: " + std::string(Limits.MaxHeaderBytes, 'b'), 431},
      {"too many headers", ManyHeaders, 431},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The body of the 413 case is not in the input: a length over the limit is refused from the
    // head alone, before any of the body is read.
    const THttpParseResult R = ParseHttpRequest(C.Bytes);
    ASSERT_EQ(R.State, THttpParseState::Error);
    EXPECT_EQ(R.ErrorStatus, C.Status);
  }
}

TEST(HttpParser, WaitsForTheRestAndIgnoresWhatFollows) {
  // Input that breaks off inside the version is not an error yet, since the rest may still arrive.
  EXPECT_EQ(ParseHttpRequest("GET / HT").State, THttpParseState::Incomplete);
  // Both header lines are whole, but only the empty line after them completes the head.
  EXPECT_FALSE(ParseHttpRequest("GET / HTTP/1.1\r\nHost: h\r\n").HeadComplete);

  // The Expect value is written in mixed case on purpose, as it has to be recognised without
  // regard to case.
  const std::string Head =
      "POST /a HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n\r\n";
  const THttpParseResult Partial = ParseHttpRequest(Head + "k=");
  ASSERT_EQ(Partial.State, THttpParseState::Incomplete);
  EXPECT_TRUE(Partial.HeadComplete);
  EXPECT_TRUE(Partial.ExpectContinue);
  // The total is known as soon as the head is complete: the head plus the announced 5 bytes,
  // although only the 2 bytes of "k=" have arrived.
  EXPECT_EQ(Partial.TotalBytes, Head.size() + 5);

  // A request pipelined behind the first is never read.
  const THttpParseResult Whole = ParseHttpRequest(Head + "k=abcGET /close HTTP/1.1\r\n\r\n");
  ASSERT_EQ(Whole.State, THttpParseState::Complete);
  // The body is cut at Content-Length, so the 5 bytes "k=abc" belong to it and the GET right
  // behind them does not.
  EXPECT_EQ(Whole.Request.Body, "k=abc");
  EXPECT_EQ(Whole.Request.Param("k"), "abc");
  EXPECT_EQ(Whole.TotalBytes, Head.size() + 5);
}

TEST(HttpParser, DecodesBase64Exactly) {
  const struct {
    std::string In;
    // Empty text and no value differ here: empty input is valid and decodes to nothing, while
    // malformed input gives nullopt.
    std::optional<std::string> Out;
  } Cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YWI=", "ab"},
      {"YWI", "ab"},
      {"YWJj", "abc"},
      {"+/+/", "\xfb\xff\xbf"},
      {"YQ=", std::nullopt},       // padding that does not fill the group
      {"Y===", std::nullopt},      // too much padding
      {"Y", std::nullopt},         // no encoder leaves one character
      {"YR==", std::nullopt},      // trailing bits set
      {"YQ==YQ==", std::nullopt},  // padding in the middle
      {"YW J", std::nullopt},
      {"YW-j", std::nullopt},
      {"YW\0j"s, std::nullopt},
  };
  // In the "+/+/" case the characters stand for 62, 63, 62, 63. Their 24 bits regroup into the
  // bytes fb, ff, bf, so a decoder that swaps the last two letters of the alphabet or treats bytes
  // as signed fails here.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(Base64Decode(C.In), C.Out);
  }
  // Large input decodes without trouble.
  const std::string Long(64 * 1024, 'A');
  // Four characters carry three bytes, so 65536 characters give 49152 bytes, which is 48 * 1024.
  ASSERT_TRUE(Base64Decode(Long).has_value());
  EXPECT_EQ(Base64Decode(Long)->size(), 48u * 1024);
}

// ---------------------------------------------------------------------------------------------
// The writer

TEST(HttpWriter, WritesTheExactBytes) {
  // Status is left at its default, which the expected text shows to be 200.
  THttpResponse Page;
  Page.Body = "<b>x</b>";
  // Added headers come after the fixed ones and the framing headers, in the order they were first
  // set and with the spelling of that first call.
  Page.SetHeader("Pragma", "no-cache");
  Page.SetHeader("Cache-control", "no-cache");
  Page.SetHeader("pragma", "no-cache");  // replaces, no second line
  EXPECT_EQ(SerializeHttpResponse(Page),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
            "Content-Length: 8\r\n" +
                NoFraming + "Pragma: no-cache\r\nCache-control: no-cache\r\n\r\n<b>x</b>");
  // HEAD: the same head, no body.
  EXPECT_EQ(SerializeHttpResponse(Page, true),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
            "Content-Length: 8\r\n" +
                NoFraming + "Pragma: no-cache\r\nCache-control: no-cache\r\n\r\n");

  // The page still has its body from above, but a redirect sends none: the length is 0 and
  // Content-Type is gone. Headers set earlier, such as the caching ones, survive.
  Page.Redirect("/");
  EXPECT_EQ(SerializeHttpResponse(Page),
            "HTTP/1.1 302 Found\r\nConnection: close\r\nContent-Length: 0\r\nLocation: /\r\n" +
                NoFraming + "Pragma: no-cache\r\nCache-control: no-cache\r\n\r\n");

  // With a Realm and no body, a 401 gets the challenge header and a small built-in page. Its 49
  // bytes are 15 for the opening tags, 16 for "401 Unauthorized" and 18 for the closing tags.
  THttpResponse Refused;
  Refused.Status = 401;
  Refused.Realm = "Some Realm";
  EXPECT_EQ(SerializeHttpResponse(Refused),
            "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\n"
            "Content-Length: 49\r\nWWW-Authenticate: Basic realm=\"Some Realm\"\r\n" +
                NoFraming + "\r\n<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");

  // A value can never end the head early.
  THttpResponse Split;
  // CR and LF are each replaced by a blank, which is why two blanks are expected between "a" and
  // "Set-Cookie". The would-be second header stays part of the value.
  Split.SetHeader("X-A", "a\r\nSet-Cookie: b");
  EXPECT_NE(SerializeHttpResponse(Split).find("X-A: a  Set-Cookie: b\r\n"), std::string::npos);

  // Whatever the status and whoever answers, the reply may not be framed.
  for (int Status : {200, 302, 401, 404, 500, 503}) {
    SCOPED_TRACE(Status);
    THttpResponse R;
    R.Status = Status;
    const std::string Bytes = SerializeHttpResponse(R);
    EXPECT_NE(Bytes.find(NoFraming), std::string::npos);
    // Finding the text is not enough: it has to stand before the empty line that ends the head,
    // otherwise it would be body text without effect.
    EXPECT_LT(Bytes.find(NoFraming), Bytes.find("\r\n\r\n"));
  }
  for (int Status : {400, 411, 413, 414, 431, 501, 503})
    EXPECT_NE(HttpErrorResponse(Status).find(NoFraming), std::string::npos) << Status;

  // This function returns finished bytes, not a response object, and its replies have neither a
  // body nor a Content-Type.
  EXPECT_EQ(HttpErrorResponse(431),
            "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
            "Content-Length: 0\r\n" +
                NoFraming + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// The server on loopback

THttpServerOptions QuickOptions() {
  // Limits short enough that a hanging connection fails a test quickly. The connection cap and the
  // other options keep their defaults; tests that depend on a certain limit set it themselves.
  THttpServerOptions O;
  O.ReceiveTimeoutMs = 2000;
  O.SendTimeoutMs = 2000;
  O.DrainTimeoutMs = 200;
  O.StopTimeoutMs = 2000;
  return O;
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Atomic because handlers raise it on server threads while the test reads it.
  std::atomic<int> Calls{0};
  // Guards Seen, since handlers of several connections may append at the same time.
  std::mutex Lock;
  std::vector<THttpRequest> Seen;

  // The handler keeps a pointer to the fixture, so the server must end before the fixture does.
  // The tests ensure this by holding the server as a local variable.
  THttpHandler Recorder() {
    return [this](const THttpRequest& R, THttpResponse& Out) {
      {
        std::lock_guard<std::mutex> G(Lock);
        // A copy is stored because the request is only lent to the handler for the call.
        Seen.push_back(R);
      }
      // Raised after the request is stored, so a test that sees the new count also finds the entry
      // in Seen.
      ++Calls;
      Out.Body = "path=" + R.Path;
    };
  }
};

TEST_F(HttpServerTest, AnswersOneRequestAndCloses) {
  THttpServer Server(Recorder(), QuickOptions());
  // Port 0 lets the kernel pick a free port, so tests can run side by side without colliding. The
  // chosen port has to be read back through BoundPort.
  Server.Listen("127.0.0.1", 0);
  ASSERT_TRUE(Server.Active());
  ASSERT_NE(Server.BoundPort(), 0);
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET /info?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
            "Content-Length: 10\r\n" +
                NoFraming + "\r\npath=/info");
  // A second request in the same packet is never handled.
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET /a HTTP/1.1\r\n\r\nGET /close HTTP/1.1\r\n\r\n")
                .substr(0, 15),
            "HTTP/1.1 200 OK");
  // Three requests were sent over two connections, yet only two reached the handler.
  EXPECT_EQ(Calls.load(), 2);
  EXPECT_EQ(Seen.back().Path, "/a");
  // The server's own refusals never reach the handler.
  EXPECT_EQ(Exchange(Server.BoundPort(), "DELETE / HTTP/1.1\r\n\r\n"), HttpErrorResponse(501));
  EXPECT_EQ(Exchange(Server.BoundPort(), "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"),
            HttpErrorResponse(411));
  EXPECT_EQ(Calls.load(), 2);
  Server.Stop();
  // Stop puts the object back to its state before Listen: not active, and port 0.
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Server.BoundPort(), 0);
}

TEST_F(HttpServerTest, ReadsABodySentInPiecesAndAfterContinue) {
  THttpServer Server(Recorder(), QuickOptions());
  Server.Listen("127.0.0.1", 0);
  const int Fd = Connect(Server.BoundPort());
  // Only the head goes out, announcing 8 body bytes. The server has to send its interim reply now;
  // if it waited for the body first, both sides would wait for each other.
  SendAll(Fd,
          "POST /action HTTP/1.1\r\nExpect: 100-continue\r\nContent-Type: "
          "application/x-www-form-urlencoded\r\nContent-Length: 8\r\n\r\n");
  char Buffer[64];
  const ssize_t N = recv(Fd, Buffer, sizeof Buffer, 0);
  // A failed recv returns -1, which as a string length would become a huge number; the max turns
  // it into an empty string.
  EXPECT_EQ(std::string(Buffer, std::max<ssize_t>(N, 0)), "HTTP/1.1 100 Continue\r\n\r\n");
  // The 8 bytes of "name=a+b" go out in two sends, so the server may have to read more than once
  // before the body is complete.
  SendAll(Fd, "name");
  SendAll(Fd, "=a+b");
  const std::string Reply = ReadToEof(Fd);
  close(Fd);
  EXPECT_EQ(Reply.substr(0, 15), "HTTP/1.1 200 OK");
  // Guards the access to Seen[0] below.
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Param("name"), "a b");
}

TEST_F(HttpServerTest, ReportsBindErrorsAndHoldsNoDescriptor) {
  THttpServer First(Recorder(), QuickOptions());
  First.Listen("127.0.0.1", 0);
  const std::uint16_t Port = First.BoundPort();
  // Taken once First is listening, so the baseline includes its descriptors and every later
  // difference comes from Second.
  const std::size_t Descriptors = CountEntries("/proc/self/fd");

  // One object serves all cases, so a failed Listen also has to leave it fit for the next try.
  THttpServer Second(Recorder(), QuickOptions());
  const struct {
    std::string IP;
    std::uint16_t Port;
    std::string Text;
  } Cases[] = {
      {"127.0.0.1", Port,
       "Could not bind socket: Address already in use (127.0.0.1:" + std::to_string(Port) + ")"},
      // TEST-NET: never an address of this computer; binding sends nothing.
      {"192.0.2.1", 0, "Could not bind socket: Cannot assign requested address (192.0.2.1:0)"},
      {"", 8080, "Could not bind socket: Cannot assign requested address (:8080)"},
      {"localhost", 8080,
       "Could not bind socket: Cannot assign requested address (localhost:8080)"},
  };
  // The localhost case shows that host names are not resolved: only numeric addresses bind, and a
  // name is reported with the same text as an address this machine does not have.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.IP);
    try {
      Second.Listen(C.IP, C.Port);
      // Records the failure without leaving the loop, so the checks below still run.
      ADD_FAILURE() << "listened";
    } catch (const std::runtime_error& E) {
      EXPECT_EQ(std::string(E.what()), C.Text);
    }
    EXPECT_FALSE(Second.Active());
    EXPECT_EQ(CountEntries("/proc/self/fd"), Descriptors);
  }
}

TEST_F(HttpServerTest, ListensAgainOnThePortItJustServed) {
  THttpServer Server(Recorder(), QuickOptions());
  Server.Listen("127.0.0.1", 0);
  // Kept before Stop, because BoundPort returns 0 afterwards.
  const std::uint16_t Port = Server.BoundPort();
  // Each reply leaves the server's side of the connection in TIME_WAIT.
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(Exchange(Port, "GET / HTTP/1.1\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
  Server.Stop();
  // Linux refuses to bind a port that still has connections in TIME_WAIT unless the listening
  // socket sets SO_REUSEADDR. Without that option this call would throw "Address already in use".
  // It also shows that one object can listen again after Stop.
  Server.Listen("127.0.0.1", Port);
  EXPECT_EQ(Server.BoundPort(), Port);
  EXPECT_EQ(Exchange(Port, "GET / HTTP/1.1\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, EveryDescriptorIsClosedOnExec) {
  THttpServer Server(
      [](const THttpRequest&, THttpResponse& Out) {
        // Inside the handler the connection's descriptor is open.
        for (const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) {
          const int Fd = std::stoi(E.path().filename().string());
          // A descriptor can vanish between the listing and this call. The error code form then
          // yields an empty target, which counts as no socket, where the other form would throw
          // inside the handler.
          std::error_code Ec;
          const auto Target = std::filesystem::read_symlink(E.path(), Ec).string();
          // Only sockets and eventfds are judged. The process may have inherited other descriptors
          // from whatever started it, and those need not have the flag.
          const bool Socket =
              Target.rfind("socket:", 0) == 0 || Target.find("eventfd") != std::string::npos;
          // Gives -1 when the descriptor has been closed meanwhile; the check for Flags >= 0 below
          // keeps that from being read as set bits.
          const int Flags = fcntl(Fd, F_GETFD);
          if (Socket && Flags >= 0 && (Flags & FD_CLOEXEC) == 0)
            Out.Body += "inheritable " + Target + "\n";
        }
      },
      QuickOptions());
  Server.Listen("127.0.0.1", 0);
  const std::string Reply = Exchange(Server.BoundPort(), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Reply.find("inheritable"), std::string::npos) << Reply;
}

// A client on another loopback address, for the tests that tell clients apart by address.
int ConnectFrom(const char* Local, std::uint16_t Port) {
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in From{};
  From.sin_family = AF_INET;
  inet_pton(AF_INET, Local, &From.sin_addr);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The bind has to come before connect, which would otherwise choose the source address itself.
  if (bind(Fd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0 ||
      connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

// Nothing has arrived on Fd within Ms, not even the end.
bool Silent(int Fd, int Ms) {
  pollfd P{Fd, POLLIN, 0};
  // Poll also reports a closed or reset connection, so only a plain timeout counts as silent. With
  // Ms 0 it tells the present state without waiting.
  return poll(&P, 1, Ms) == 0;
}

// A handler whose requests wait inside until released, counting how many are in.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  // Counts the requests that have entered and is never lowered, so after a test it is the total
  // handled.
  int Inside = 0;
  bool Open = false;

  THttpHandler Handler() {
    return [this](const THttpRequest& R, THttpResponse& Out) {
      // Waiting gives up the lock, which lets further requests enter while earlier ones are held.
      std::unique_lock<std::mutex> G(Lock);
      ++Inside;
      // Handlers and the test wait on the same condition variable. Waking only one waiter could
      // pick another handler and leave WaitFor asleep.
      Changed.notify_all();
      // The time limit lets handlers return even when a failed test never calls Release; otherwise
      // the server could not finish its work.
      Changed.wait_for(G, std::chrono::seconds(10), [&] { return Open; });
      Out.Body = "path=" + R.Path;
    };
  }
  bool WaitFor(int N) {
    std::unique_lock<std::mutex> G(Lock);
    return Changed.wait_for(G, std::chrono::seconds(5), [&] { return Inside >= N; });
  }
  void Release() {
    std::lock_guard<std::mutex> G(Lock);
    // The gate stays open from here on, so requests that arrive later pass straight through.
    Open = true;
    Changed.notify_all();
  }
};

TEST_F(HttpServerTest, ABurstPastTheCapWaitsInTheBacklogAndIsServed) {
  // The whole burst is sent before any reply; the cap serves 64 at once and the rest wait.
  TGate Gate;
  // Declared after the gate, so it is destroyed first and no handler outlives the gate it points
  // to.
  THttpServer Server(Gate.Handler(), QuickOptions());
  Server.Listen("127.0.0.1", 0);
  std::vector<int> Clients;
  for (int I = 0; I < 200; ++I) {
    Clients.push_back(Connect(Server.BoundPort()));
    // All 200 connects succeed although only 64 are served: the kernel completes the handshake for
    // connections still waiting in the backlog.
    ASSERT_GE(Clients.back(), 0);
    SendAll(Clients.back(), "GET /" + std::to_string(I) + " HTTP/1.1\r\n\r\n");
  }
  // Waits until 64 requests are really inside; the next check then shows that the cap let in no
  // more, which leaves 136 waiting.
  ASSERT_TRUE(Gate.WaitFor(64));
  EXPECT_EQ(Server.LiveConnections(), 64u);
  // Nobody is refused while the slots are taken: the rest hear nothing yet.
  EXPECT_TRUE(Silent(Clients.back(), 100));
  Gate.Release();
  for (int I = 0; I < 200; ++I) {
    EXPECT_EQ(ReadToEof(Clients[I]).substr(0, 15), "HTTP/1.1 200 OK") << I;
    close(Clients[I]);
  }
  // Each request entered the handler exactly once.
  EXPECT_EQ(Gate.Inside, 200);
}

TEST_F(HttpServerTest, AConnectionDrainingAfterItsReplyHoldsNoSlot) {
  THttpServerOptions O = QuickOptions();
  O.MaxConnections = 1;
  // Longer than the 5 seconds waited below, so the slot cannot have come free just because the
  // draining ended.
  O.DrainTimeoutMs = 10000;
  THttpServer Server(Recorder(), O);
  Server.Listen("127.0.0.1", 0);
  // A reads its reply and keeps the connection open: the server drains it for a long time.
  const int A = Connect(Server.BoundPort());
  SendAll(A, "GET /a HTTP/1.1\r\n\r\n");
  char Buffer[4096];
  // Reads the reply but does not close, which keeps the server's draining going.
  ASSERT_GT(recv(A, Buffer, sizeof Buffer, 0), 0);
  ASSERT_TRUE(WaitUntil([&] { return Server.LiveConnections() == 0; }, std::chrono::seconds(5)));
  // The one slot serves B at once.
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET /b HTTP/1.1\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
  close(A);
}

TEST_F(HttpServerTest, AnAddressAboveItsShareMakesRoomForAnother) {
  THttpServerOptions O = QuickOptions();
  // With four slots and a share of two, a client holding all four is two above its share.
  O.MaxConnections = 4;
  O.FairShare = 2;
  O.EvictAfterMs = 50;
  // Both time limits are far longer than the test waits, so a connection that is lost can only
  // have been dropped to make room.
  O.FirstByteTimeoutMs = 10000;
  O.ReceiveTimeoutMs = 10000;
  THttpServer Server(Recorder(), O);
  Server.Listen("127.0.0.1", 0);
  // 127.0.0.2 takes every slot: two idle connections and two mid-request.
  std::vector<int> Hog;
  for (int I = 0; I < 4; ++I) {
    Hog.push_back(ConnectFrom("127.0.0.2", Server.BoundPort()));
    ASSERT_GE(Hog.back(), 0);
    if (I >= 2)
      SendAll(Hog.back(), "GET / HTTP/1.1\r\nHost:");
  }
  // The cap has to be reached before the other client comes, or it would simply take a free slot.
  ASSERT_TRUE(WaitUntil([&] { return Server.LiveConnections() == 4; }, std::chrono::seconds(5)));
  // Another address is served well before the hog's deadlines; the hog loses an idle one.
  const int Other = ConnectFrom("127.0.0.1", Server.BoundPort());
  SendAll(Other, "GET /other HTTP/1.1\r\n\r\n");
  EXPECT_EQ(ReadToEof(Other, 3000).substr(0, 15), "HTTP/1.1 200 OK");
  close(Other);
  int Dropped = 0;
  for (int I = 0; I < 4; ++I)
    if (!Silent(Hog[I], 0)) {
      // The dropped connection is closed without any reply, not answered with an error.
      EXPECT_EQ(ReadToEof(Hog[I], 1000), "");
      EXPECT_LT(I, 2) << "a connection that was sending went before an idle one";
      ++Dropped;
    }
  EXPECT_EQ(Dropped, 1);
  // With nobody waiting, nothing more is taken from it.
  SendAll(Hog[3], " a\r\n\r\n");
  // The bytes just sent complete the "Host:" line begun earlier, so this request outlived the
  // eviction and is answered normally.
  EXPECT_EQ(ReadToEof(Hog[3]).substr(0, 15), "HTTP/1.1 200 OK");
  for (int Fd : Hog)
    close(Fd);
}

TEST_F(HttpServerTest, ASilentConnectionGoesBeforeOneMidRequest) {
  THttpServerOptions O = QuickOptions();
  // A connection that has sent nothing gets 100 ms, one that has begun its request gets 10
  // seconds. The wide gap shows which of the two limits ended a connection.
  O.FirstByteTimeoutMs = 100;
  O.ReceiveTimeoutMs = 10000;
  THttpServer Server(Recorder(), O);
  Server.Listen("127.0.0.1", 0);
  const int Sending = Connect(Server.BoundPort());
  SendAll(Sending, "GET /late HTTP/1.1\r\n");
  // The trailing underscore keeps the name apart from the function Silent, which is called below.
  const int Silent_ = Connect(Server.BoundPort());
  // Had the longer limit applied, the read would have ended after 3 seconds with the timeout
  // marker instead of empty.
  EXPECT_EQ(ReadToEof(Silent_, 3000), "");
  close(Silent_);
  // Still open: it has its whole receive time.
  EXPECT_TRUE(Silent(Sending, 0));
  // The empty line completes the request, which needs no headers.
  SendAll(Sending, "\r\n");
  EXPECT_EQ(ReadToEof(Sending).substr(0, 15), "HTTP/1.1 200 OK");
  close(Sending);
  EXPECT_EQ(Calls.load(), 1);
}

TEST_F(HttpServerTest, ADelayedReplyHoldsNoSlot) {
  THttpServerOptions O = QuickOptions();
  O.MaxConnections = 1;
  // Only one reply may wait at a time, so a second delayed one meets the bound at once.
  O.MaxDelayed = 1;
  THttpServer Server(
      [](const THttpRequest& R, THttpResponse& Out) {
        Out.Body = "path=" + R.Path;
        if (R.Path == "/slow")
          Out.DelayMs = 10000;
        if (R.Path == "/soon")
          Out.DelayMs = 50;
      },
      O);
  Server.Listen("127.0.0.1", 0);
  const int Slow = Connect(Server.BoundPort());
  SendAll(Slow, "GET /slow HTTP/1.1\r\n\r\n");
  // The handler has returned and its reply is waiting, so the connection no longer counts as live.
  ASSERT_TRUE(WaitUntil([&] { return Server.LiveConnections() == 0; }, std::chrono::seconds(5)));
  // The one slot is free while the reply waits; past the bound of waiting replies, a 503.
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET /now HTTP/1.1\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
  // /soon would wait only 50 ms, but /slow holds the one waiting place. The handler has run, yet
  // its reply is replaced by the 503.
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET /soon HTTP/1.1\r\n\r\n"), HttpErrorResponse(503));
  EXPECT_TRUE(Silent(Slow, 0));
  // Stop ends the waiting one without its reply.
  Server.Stop();
  EXPECT_EQ(ReadToEof(Slow), "");
  close(Slow);

  // After Stop the waiting place is free again, so the same /soon request now gets its own reply.
  Server.Listen("127.0.0.1", 0);
  const std::string Soon = Exchange(Server.BoundPort(), "GET /soon HTTP/1.1\r\n\r\n");
  // The last 10 characters are the whole body: "path=" and "/soon" have 5 each.
  EXPECT_EQ(Soon.substr(Soon.size() - 10), "path=/soon");
}

TEST_F(HttpServerTest, IdleWorkersEndAfterTheLoad) {
  // Taken before the server exists, so what is added later belongs to the server.
  const std::size_t Threads = CountEntries("/proc/self/task");
  THttpServerOptions O = QuickOptions();
  O.IdleWorkerMs = 100;
  TGate Gate;
  THttpServer Server(Gate.Handler(), O);
  Server.Listen("127.0.0.1", 0);
  std::vector<int> Clients;
  for (int I = 0; I < 16; ++I) {
    Clients.push_back(Connect(Server.BoundPort()));
    SendAll(Clients.back(), "GET / HTTP/1.1\r\n\r\n");
  }
  ASSERT_TRUE(Gate.WaitFor(16));
  // Each request held in the gate occupies a thread of its own, so 16 of them add at least 16.
  EXPECT_GE(CountEntries("/proc/self/task"), Threads + 16);
  Gate.Release();
  for (int Fd : Clients) {
    EXPECT_EQ(ReadToEof(Fd).substr(0, 15), "HTTP/1.1 200 OK");
    close(Fd);
  }
  // One worker waits for the next connection, beside the housekeeper.
  EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/task") == Threads + 2; },
                        std::chrono::seconds(5)));
  // The remaining worker still serves, and the gate, once opened, does not hold this request.
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET / HTTP/1.1\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, DropsARequestThatTakesTooLong) {
  THttpServerOptions O = QuickOptions();
  // The limit runs although bytes have arrived: starting a request does not let a client keep its
  // connection.
  O.ReceiveTimeoutMs = 150;
  THttpServer Server(Recorder(), O);
  Server.Listen("127.0.0.1", 0);
  const int Fd = Connect(Server.BoundPort());
  SendAll(Fd, "GET / HTTP/1.1\r\nHost:");
  // Closed without a reply once the time is up.
  EXPECT_EQ(ReadToEof(Fd), "");
  close(Fd);
  EXPECT_EQ(Calls.load(), 0);
}

TEST_F(HttpServerTest, SurvivesAPeerThatLeavesBeforeItsReply) {
  // Without MSG_NOSIGNAL the write to the closed peer would end the whole test with SIGPIPE.
  std::atomic<int> Served{0};
  THttpServer Server(
      [&](const THttpRequest&, THttpResponse& Out) {
        // Gives the client time to reset the connection before the reply is written.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Out.Body.assign(4 * 1024 * 1024, 'x');
        ++Served;
      },
      QuickOptions());
  Server.Listen("127.0.0.1", 0);
  for (int I = 0; I < 3; ++I) {
    const int Fd = Connect(Server.BoundPort());
    SendAll(Fd, "GET / HTTP/1.1\r\n\r\n");
    linger L{1, 0};  // close with a reset
    setsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, sizeof L);
    close(Fd);
  }
  // Served is raised inside the handler, before the reply is written. Only when no connection is
  // live either has the server finished with all three broken ones.
  ASSERT_TRUE(WaitUntil([&] { return Served.load() == 3 && Server.LiveConnections() == 0; },
                        std::chrono::seconds(5)));
  const std::string Reply = Exchange(Server.BoundPort(), "GET / HTTP/1.1\r\n\r\n");
  // The head's length varies with its text, so it is taken from the reply: the position of the
  // empty line, 4 bytes for the line itself, then 4194304 bytes of body.
  EXPECT_EQ(Reply.size(), 4u * 1024 * 1024 + Reply.find("\r\n\r\n") + 4);
}

TEST_F(HttpServerTest, AnswersAThrowingHandlerWithAnEmpty500) {
  // An int is not a std::exception, so only a catch-all handler stops it. If it escaped a thread,
  // std::terminate would end the process.
  THttpServer Server([](const THttpRequest&, THttpResponse&) { throw 42; }, QuickOptions());
  Server.Listen("127.0.0.1", 0);
  EXPECT_EQ(Exchange(Server.BoundPort(), "GET / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n" +
                NoFraming + "\r\n");
}

TEST_F(HttpServerTest, StopEndsEveryConnectionAndLeavesNoThread) {
  // Compared again after the server is destroyed, when every thread it started must be gone.
  const std::size_t Threads = CountEntries("/proc/self/task");
  // Declared outside the block so that the clients outlive the server and can be read once it has
  // gone.
  std::vector<int> Clients;
  {
    THttpServer Server(Recorder(), QuickOptions());
    Server.Listen("127.0.0.1", 0);
    const std::uint16_t Port = Server.BoundPort();
    for (int I = 0; I < 20; ++I) {
      Clients.push_back(Connect(Port));
      if (I % 2 == 0)
        SendAll(Clients.back(), "GET / HTTP/1.1\r\nHost: a\r\n");  // mid-request
    }
    // Stop has to meet all 20 as accepted connections, ten silent and ten in the middle of a
    // request.
    ASSERT_TRUE(WaitUntil([&] { return Server.LiveConnections() == 20; }, std::chrono::seconds(5)));
    const auto Before = std::chrono::steady_clock::now();
    Server.Stop();
    // Stop must end the connections itself. Waiting for their receive limit, which is also 2
    // seconds, would be too slow.
    EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(2));
    EXPECT_EQ(Server.LiveConnections(), 0u);
    // Nothing listens any more.
    EXPECT_EQ(Connect(Port), -1);
  }
  for (int Fd : Clients) {
    // Neither kind of client gets a reply, only the end of the stream.
    EXPECT_EQ(ReadToEof(Fd, 1000), "");
    close(Fd);
  }
  EXPECT_EQ(CountEntries("/proc/self/task"), Threads);
  EXPECT_EQ(Calls.load(), 0);
}

TEST_F(HttpServerTest, StopLetsAReplyOnItsWayFinish) {
  // Set on a server thread and polled by the test, hence atomic.
  std::atomic<bool> Entered{false};
  THttpServer Server(
      [&](const THttpRequest&, THttpResponse& Out) {
        Entered = true;
        // Keeps the handler busy long enough for Stop to be called meanwhile, yet well within the
        // 2 seconds that Stop may take.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Out.Body = "done";
      },
      QuickOptions());
  Server.Listen("127.0.0.1", 0);
  const int Fd = Connect(Server.BoundPort());
  SendAll(Fd, "GET /close HTTP/1.1\r\n\r\n");
  // Without this wait Stop could arrive before the request was read and would drop it, as it does
  // with unfinished requests.
  ASSERT_TRUE(WaitUntil([&] { return Entered.load(); }, std::chrono::seconds(5)));
  Server.Stop();
  const std::string Reply = ReadToEof(Fd);
  close(Fd);
  // Eight characters are the 4 bytes that end the head and the 4 of "done", so the body arrived
  // whole and nothing follows it.
  EXPECT_EQ(Reply.substr(Reply.size() - 8), "\r\n\r\ndone");
}

}  // namespace
