#include "platform/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/ErrorText.h"

namespace {

char LowerAscii(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I]))
      return false;
  return true;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

// The characters of a method or header name (RFC 9110 token).
bool IsTokenChar(char C) {
  if ((C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'))
    return true;
  return std::strchr("!#$%&'*+-.^_`|~", C) != nullptr && C != '\0';
}

bool IsToken(std::string_view S) {
  if (S.empty())
    return false;
  for (char C : S)
    if (!IsTokenChar(C))
      return false;
  return true;
}

bool IsControl(char C) {
  const auto U = static_cast<unsigned char>(C);
  return U < 0x20 || U == 0x7F;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

int Base64Value(char C) {
  if (C >= 'A' && C <= 'Z')
    return C - 'A';
  if (C >= 'a' && C <= 'z')
    return C - 'a' + 26;
  if (C >= '0' && C <= '9')
    return C - '0' + 52;
  if (C == '+')
    return 62;
  if (C == '/')
    return 63;
  return -1;
}

THttpParseResult Failed(int Status) {
  THttpParseResult R;
  R.State = THttpParseState::Error;
  R.ErrorStatus = Status;
  return R;
}

// One line from Pos: its text without the line end, and where the next line starts. None when
// the line has not ended yet.
struct TLine {
  std::string_view Text;
  std::size_t Next = 0;
};

std::optional<TLine> NextLine(std::string_view Data, std::size_t Pos) {
  const std::size_t Lf = Data.find('\n', Pos);
  if (Lf == std::string_view::npos)
    return std::nullopt;
  std::string_view Text = Data.substr(Pos, Lf - Pos);
  if (!Text.empty() && Text.back() == '\r')
    Text.remove_suffix(1);
  return TLine{Text, Lf + 1};
}

bool IsFormBody(const THttpRequest& R) {
  const std::string* Type = R.Header("Content-Type");
  if (Type == nullptr)
    return false;
  std::string_view Media = *Type;
  Media = TrimBlanks(Media.substr(0, Media.find(';')));
  return SameAscii(Media, "application/x-www-form-urlencoded");
}

// The path and query of a target; an absolute-form target loses its scheme and authority.
void SplitTarget(std::string_view Target, std::string_view& Path, std::string_view& Query) {
  const std::size_t Scheme = Target.find("://");
  if (Scheme != std::string_view::npos && Scheme > 0 && Target.front() != '/') {
    bool Letters = true;
    for (char C : Target.substr(0, Scheme))
      Letters = Letters && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'));
    if (Letters) {
      const std::string_view Rest = Target.substr(Scheme + 3);
      const std::size_t End = Rest.find_first_of("/?#");
      Target = End == std::string_view::npos ? std::string_view() : Rest.substr(End);
      if (Target.empty() || Target.front() != '/') {
        static const std::string Root = "/";
        Path = Root;
        const std::size_t Q = Target.find('?');
        Query = Q == std::string_view::npos ? std::string_view() : Target.substr(Q + 1);
        Query = Query.substr(0, Query.find('#'));
        return;
      }
    }
  }
  Target = Target.substr(0, Target.find('#'));
  const std::size_t Q = Target.find('?');
  Path = Target.substr(0, Q);
  Query = Q == std::string_view::npos ? std::string_view() : Target.substr(Q + 1);
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Requests and responses

std::string THttpRequest::Param(std::string_view Key) const {
  for (const auto& [K, V] : Params)
    if (SameAscii(K, Key))
      return V;
  return {};
}

const std::string* THttpRequest::Header(std::string_view Name) const {
  for (const auto& [K, V] : Headers)
    if (SameAscii(K, Name))
      return &V;
  return nullptr;
}

void THttpResponse::SetHeader(std::string_view Name, std::string Value) {
  for (auto& [K, V] : Headers)
    if (SameAscii(K, Name)) {
      V = std::move(Value);
      return;
    }
  Headers.emplace_back(std::string(Name), std::move(Value));
}

void THttpResponse::Redirect(std::string ALocation) {
  Status = 302;
  Location = std::move(ALocation);
  ContentType.reset();
  Body.clear();
}

std::string PercentDecode(std::string_view S, bool PlusIsBlank) {
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '%' && I + 2 < S.size() && HexValue(S[I + 1]) >= 0 && HexValue(S[I + 2]) >= 0) {
      Out += static_cast<char>(HexValue(S[I + 1]) * 16 + HexValue(S[I + 2]));
      I += 2;
    } else if (C == '+' && PlusIsBlank) {
      Out += ' ';
    } else {
      Out += C;
    }
  }
  return Out;
}

THttpFields SplitParams(std::string_view S) {
  THttpFields Out;
  while (!S.empty()) {
    const std::size_t Amp = S.find('&');
    const std::string_view Piece = S.substr(0, Amp);
    S = Amp == std::string_view::npos ? std::string_view() : S.substr(Amp + 1);
    if (Piece.empty())
      continue;
    const std::size_t Eq = Piece.find('=');
    if (Eq == std::string_view::npos)
      Out.emplace_back(PercentDecode(Piece, true), std::string());
    else
      Out.emplace_back(PercentDecode(Piece.substr(0, Eq), true),
                       PercentDecode(Piece.substr(Eq + 1), true));
  }
  return Out;
}

std::optional<std::string> Base64Decode(std::string_view S) {
  std::size_t Pad = 0;
  while (Pad < 2 && !S.empty() && S.back() == '=') {
    S.remove_suffix(1);
    ++Pad;
  }
  if (Pad > 0 && (S.size() + Pad) % 4 != 0)
    return std::nullopt;
  if (S.size() % 4 == 1)
    return std::nullopt;
  std::string Out;
  Out.reserve(S.size() * 3 / 4);
  std::uint32_t Bits = 0;
  int Count = 0;
  for (char C : S) {
    const int V = Base64Value(C);
    if (V < 0)
      return std::nullopt;
    Bits = (Bits << 6) | static_cast<std::uint32_t>(V);
    Count += 6;
    if (Count >= 8) {
      Count -= 8;
      Out += static_cast<char>((Bits >> Count) & 0xFF);
    }
  }
  // Bits left over are the padding of the last group; an encoder always leaves them zero.
  if (Count > 0 && (Bits & ((1u << Count) - 1)) != 0)
    return std::nullopt;
  return Out;
}

std::optional<std::pair<std::string, std::string>> ParseBasicCredentials(std::string_view Value) {
  Value = TrimBlanks(Value);
  std::size_t I = 0;
  while (I < Value.size() && !IsBlank(Value[I]))
    ++I;
  if (!SameAscii(Value.substr(0, I), "Basic") || I == Value.size())
    return std::nullopt;
  const std::optional<std::string> Decoded = Base64Decode(TrimBlanks(Value.substr(I)));
  if (!Decoded)
    return std::nullopt;
  const std::size_t Colon = Decoded->find(':');
  if (Colon == std::string::npos)
    return std::make_pair(*Decoded, std::string());
  return std::make_pair(Decoded->substr(0, Colon), Decoded->substr(Colon + 1));
}

THttpParseResult ParseHttpRequest(std::string_view Data, const THttpLimits& Limits) {
  // The request line.
  const std::optional<TLine> First = NextLine(Data, 0);
  if (!First)
    return Data.size() > Limits.MaxRequestLine ? Failed(414) : THttpParseResult{};
  if (First->Text.size() > Limits.MaxRequestLine)
    return Failed(414);
  const std::string_view Line = First->Text;
  const std::size_t Sp1 = Line.find(' ');
  const std::size_t Sp2 = Sp1 == std::string_view::npos ? Sp1 : Line.find(' ', Sp1 + 1);
  if (Sp2 == std::string_view::npos || Line.find(' ', Sp2 + 1) != std::string_view::npos)
    return Failed(400);
  const std::string_view Method = Line.substr(0, Sp1);
  const std::string_view Target = Line.substr(Sp1 + 1, Sp2 - Sp1 - 1);
  const std::string_view Version = Line.substr(Sp2 + 1);
  if (!IsToken(Method) || Target.empty() || (Version != "HTTP/1.1" && Version != "HTTP/1.0"))
    return Failed(400);
  for (char C : Target)
    if (IsControl(C) || static_cast<unsigned char>(C) >= 0x80)
      return Failed(400);
  // Methods are case-sensitive: "get" is another method.
  if (Method != "GET" && Method != "POST" && Method != "HEAD")
    return Failed(501);

  THttpParseResult R;
  THttpRequest& Q = R.Request;
  Q.Method = std::string(Method);
  Q.RawTarget = std::string(Target);

  // The header lines, up to the empty line.
  std::size_t Pos = First->Next;
  std::size_t HeaderBytes = 0;
  for (;;) {
    const std::optional<TLine> L = NextLine(Data, Pos);
    if (!L)
      return Data.size() - Pos > Limits.MaxHeaderBytes ? Failed(431) : THttpParseResult{};
    HeaderBytes += L->Next - Pos;
    if (HeaderBytes > Limits.MaxHeaderBytes)
      return Failed(431);
    Pos = L->Next;
    if (L->Text.empty())
      break;
    if (Q.Headers.size() >= Limits.MaxHeaderCount)
      return Failed(431);
    // A folded line and a blank before the colon are refused (RFC 9112).
    const std::size_t Colon = L->Text.find(':');
    if (IsBlank(L->Text.front()) || Colon == std::string_view::npos ||
        !IsToken(L->Text.substr(0, Colon)))
      return Failed(400);
    const std::string_view Value = TrimBlanks(L->Text.substr(Colon + 1));
    for (char C : Value)
      if (IsControl(C) && C != '\t')
        return Failed(400);
    Q.Headers.emplace_back(std::string(L->Text.substr(0, Colon)), std::string(Value));
  }

  // The body's length.
  std::optional<std::size_t> Length;
  bool Chunked = false;
  for (const auto& [K, V] : Q.Headers) {
    if (SameAscii(K, "Transfer-Encoding")) {
      Chunked = true;
    } else if (SameAscii(K, "Content-Length")) {
      if (V.empty() || V.size() > 19 || V.find_first_not_of("0123456789") != std::string::npos)
        return Failed(400);
      const std::size_t N = std::stoull(V);
      if (Length && *Length != N)
        return Failed(400);
      Length = N;
    }
  }
  if (Chunked)
    return Failed(Length ? 400 : 411);
  const std::size_t BodyLength = Length.value_or(0);
  if (BodyLength > Limits.MaxBody)
    return Failed(413);
  R.TotalBytes = Pos + BodyLength;
  if (Data.size() < R.TotalBytes) {
    R.HeadComplete = true;
    const std::string* Expect = Q.Header("Expect");
    R.ExpectContinue = Expect != nullptr && SameAscii(*Expect, "100-continue");
    R.Request = {};
    return R;
  }
  Q.Body = std::string(Data.substr(Pos, BodyLength));

  std::string_view PathPart, Query;
  SplitTarget(Target, PathPart, Query);
  Q.Path = PercentDecode(PathPart, false);
  Q.Params = (Q.Method == "POST" && IsFormBody(Q)) ? SplitParams(Q.Body) : SplitParams(Query);

  if (const std::string* Auth = Q.Header("Authorization"))
    if (auto Credentials = ParseBasicCredentials(*Auth)) {
      Q.User = std::move(Credentials->first);
      Q.Password = std::move(Credentials->second);
    }
  R.State = THttpParseState::Complete;
  return R;
}

const char* HttpReasonPhrase(int Status) {
  switch (Status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "";
  }
}

namespace {

// A header value never ends the header early.
void AppendHeader(std::string& Out, std::string_view Name, std::string_view Value) {
  Out.append(Name);
  Out += ": ";
  for (char C : Value)
    Out += (C == '\r' || C == '\n') ? ' ' : C;
  Out += "\r\n";
}

void AppendStatusLine(std::string& Out, int Status) {
  Out += "HTTP/1.1 ";
  Out += std::to_string(Status);
  Out += ' ';
  Out += HttpReasonPhrase(Status);
  Out += "\r\n";
}

}  // namespace

std::string SerializeHttpResponse(const THttpResponse& Response, bool HeadOnly) {
  static constexpr std::string_view UnauthorizedPage =
      "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>";
  const bool Unauthorized = Response.Status == 401;
  const std::string_view Body =
      (Unauthorized && Response.Body.empty()) ? UnauthorizedPage : std::string_view(Response.Body);
  std::string Out;
  Out.reserve(256 + (HeadOnly ? 0 : Body.size()));
  AppendStatusLine(Out, Response.Status);
  AppendHeader(Out, "Connection", "close");
  if (Response.ContentType)
    AppendHeader(Out, "Content-Type", *Response.ContentType);
  AppendHeader(Out, "Content-Length", std::to_string(Body.size()));
  if (Unauthorized)
    AppendHeader(Out, "WWW-Authenticate", "Basic realm=\"" + Response.Realm + "\"");
  if (Response.Status == 302)
    AppendHeader(Out, "Location", Response.Location);
  for (const auto& [K, V] : Response.Headers)
    AppendHeader(Out, K, V);
  Out += "\r\n";
  if (!HeadOnly)
    Out.append(Body);
  return Out;
}

std::string HttpErrorResponse(int Status) {
  std::string Out;
  AppendStatusLine(Out, Status);
  Out += "Connection: close\r\nContent-Length: 0\r\n\r\n";
  return Out;
}

// -------------------------------------------------------------------------------------------
// The server

namespace {

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point Deadline) {
  const auto Left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  return Left <= 0 ? 0 : static_cast<int>(Left);
}

// Writes all of Data before the deadline; false when the peer is gone or time ran out.
bool SendAll(int Fd, std::string_view Data, TClock::time_point Deadline) {
  while (!Data.empty()) {
    const ssize_t N = send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      Data.remove_prefix(static_cast<std::size_t>(N));
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int Left = MsLeft(Deadline);
      if (Left == 0)
        return false;
      pollfd P{Fd, POLLOUT, 0};
      if (poll(&P, 1, Left) < 0 && errno != EINTR)
        return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct THttpServer::TShared {
  TShared(THttpHandler AHandler, THttpServerOptions AOptions)
      : Handler(std::move(AHandler)), Options(AOptions) {}

  const THttpHandler Handler;
  const THttpServerOptions Options;
  int ListenFd = -1;
  int WakeFd = -1;
  std::uint16_t Port = 0;
  std::thread Acceptor;
  std::atomic<bool> Stopping{false};

  struct TConnection {
    int Fd = -1;
    std::thread Thread;
    // The request is in and its reply on the way: Stop lets it finish.
    bool Responding = false;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<std::uint64_t, TConnection> Live;
  std::vector<std::thread> Finished;
  std::uint64_t NextId = 1;

  void JoinFinished() {
    std::vector<std::thread> Done;
    {
      std::lock_guard<std::mutex> G(Lock);
      Done.swap(Finished);
    }
    for (auto& T : Done)
      if (T.joinable())
        T.join();
  }

  // The accept thread; holds the state itself, never the server object.
  static void AcceptLoop(const std::shared_ptr<TShared>& S);
  void Serve(std::uint64_t Id, int Fd);
  // Ends a connection: the peer first gets what was written, unread input is read away so the
  // close sends no reset.
  void Finish(int Fd);
};

void THttpServer::TShared::Finish(int Fd) {
  shutdown(Fd, SHUT_WR);
  const TClock::time_point Deadline =
      TClock::now() + std::chrono::milliseconds(Options.DrainTimeoutMs);
  std::size_t Drained = 0;
  char Buffer[4096];
  while (Drained < Options.DrainBytes && !Stopping.load()) {
    const int Left = MsLeft(Deadline);
    if (Left == 0)
      break;
    pollfd P{Fd, POLLIN, 0};
    const int Ready = poll(&P, 1, Left);
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready <= 0)
      break;
    const ssize_t N = recv(Fd, Buffer, sizeof Buffer, MSG_DONTWAIT);
    if (N < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (N <= 0)
      break;
    Drained += static_cast<std::size_t>(N);
  }
}

void THttpServer::TShared::Serve(std::uint64_t Id, int Fd) {
  const THttpLimits& L = Options.Limits;
  const std::size_t HardLimit = L.MaxRequestLine + L.MaxHeaderBytes + L.MaxBody + 8;
  const TClock::time_point Deadline =
      TClock::now() + std::chrono::milliseconds(Options.ReceiveTimeoutMs);
  std::string Data;
  bool SawLineEnd = false;
  bool SentContinue = false;
  std::size_t Needed = 0;  // known once the head is in
  char Buffer[8192];
  for (;;) {
    if (Stopping.load())
      return;
    const int Left = MsLeft(Deadline);
    if (Left == 0)
      return;  // too slow: closed without a reply
    pollfd P{Fd, POLLIN, 0};
    const int Ready = poll(&P, 1, Left);
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready < 0)
      return;
    if (Ready == 0)
      continue;
    const std::size_t Room = std::min(sizeof Buffer, HardLimit - std::min(HardLimit, Data.size()));
    const ssize_t N = recv(Fd, Buffer, std::max<std::size_t>(Room, 1), MSG_DONTWAIT);
    if (N < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (N <= 0)
      return;  // the peer is gone before its request was whole
    const std::string_view Chunk(Buffer, static_cast<std::size_t>(N));
    Data.append(Chunk);

    // Parsing again only when it can tell more keeps a byte-by-byte sender cheap.
    const bool NewLine = Chunk.find('\n') != std::string_view::npos;
    SawLineEnd = SawLineEnd || NewLine;
    const bool Worth = Needed > 0 ? Data.size() >= Needed
                                  : (NewLine || (!SawLineEnd && Data.size() > L.MaxRequestLine) ||
                                     Data.size() >= HardLimit);
    if (!Worth)
      continue;
    THttpParseResult R = ParseHttpRequest(Data, L);
    if (R.State == THttpParseState::Error) {
      SendAll(Fd, HttpErrorResponse(R.ErrorStatus),
              TClock::now() + std::chrono::milliseconds(Options.SendTimeoutMs));
      Finish(Fd);
      return;
    }
    if (R.State == THttpParseState::Incomplete) {
      if (R.HeadComplete) {
        Needed = R.TotalBytes;
        if (R.ExpectContinue && !SentContinue) {
          SentContinue = true;
          if (!SendAll(Fd, "HTTP/1.1 100 Continue\r\n\r\n",
                       TClock::now() + std::chrono::milliseconds(Options.SendTimeoutMs)))
            return;
        }
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> G(Lock);
      if (Stopping.load())
        return;
      Live[Id].Responding = true;
    }
    THttpResponse Response;
    try {
      Handler(R.Request, Response);
    } catch (...) {
      Response = THttpResponse();
      Response.Status = 500;
      Response.ContentType.reset();
    }
    SendAll(Fd, SerializeHttpResponse(Response, R.Request.Method == "HEAD"),
            TClock::now() + std::chrono::milliseconds(Options.SendTimeoutMs));
    Finish(Fd);
    return;
  }
}

THttpServer::THttpServer(THttpHandler Handler, THttpServerOptions Options)
    : Shared(std::make_shared<TShared>(std::move(Handler), Options)) {}

THttpServer::~THttpServer() {
  Stop();
}

bool THttpServer::Active() const {
  return Shared->ListenFd >= 0;
}

std::uint16_t THttpServer::BoundPort() const {
  return Active() ? Shared->Port : 0;
}

std::size_t THttpServer::LiveConnections() const {
  std::lock_guard<std::mutex> G(Shared->Lock);
  return Shared->Live.size();
}

void THttpServer::Listen(const std::string& IP, std::uint16_t Port) {
  Stop();
  // A fresh state per run: threads left from the last run keep theirs.
  Shared = std::make_shared<TShared>(Shared->Handler, Shared->Options);
  const auto Fail = [&](int Error, int Fd) {
    if (Fd >= 0)
      close(Fd);
    throw std::runtime_error("Could not bind socket: " + SystemErrorText(Error) + " (" + IP + ":" +
                             std::to_string(Port) + ")");
  };
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  // Numeric addresses only: nothing here ever listens on every interface by accident.
  if (inet_pton(AF_INET, IP.c_str(), &Address.sin_addr) != 1)
    Fail(EADDRNOTAVAIL, -1);
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Fd < 0)
    Fail(errno, -1);
  // Restarting right after replies closed connections (TIME_WAIT) must not fail; unlike
  // SO_REUSEPORT this lets no second listener share the port.
  const int One = 1;
  if (setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One) < 0)
    Fail(errno, Fd);
  if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0)
    Fail(errno, Fd);
  if (listen(Fd, SOMAXCONN) < 0)
    Fail(errno, Fd);
  socklen_t Len = sizeof Address;
  if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Len) < 0)
    Fail(errno, Fd);
  const int Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Wake < 0)
    Fail(errno, Fd);
  Shared->ListenFd = Fd;
  Shared->WakeFd = Wake;
  Shared->Port = ntohs(Address.sin_port);
  try {
    Shared->Acceptor = std::thread(&TShared::AcceptLoop, Shared);
  } catch (const std::system_error& E) {
    close(Wake);
    Shared->ListenFd = -1;
    Shared->WakeFd = -1;
    Fail(E.code().value(), Fd);
  }
}

void THttpServer::TShared::AcceptLoop(const std::shared_ptr<TShared>& S) {
  pollfd Fds[2] = {{S->ListenFd, POLLIN, 0}, {S->WakeFd, POLLIN, 0}};
  for (;;) {
    const int Ready = poll(Fds, 2, -1);
    if (Ready < 0 && errno != EINTR)
      return;
    if (S->Stopping.load())
      return;
    if (Ready > 0 && Fds[1].revents != 0) {
      // A connection ended: its thread is joined now rather than at the next accept.
      std::uint64_t Count = 0;
      if (read(S->WakeFd, &Count, sizeof Count) < 0) {
        // Nothing to read: another wake took it.
      }
      S->JoinFinished();
    }
    if (Ready <= 0 || (Fds[0].revents & POLLIN) == 0)
      continue;
    const int Fd = accept4(S->ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0) {
      // Out of descriptors: the pending connection stays ready, so wait instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        poll(&Fds[1], 1, S->Options.AcceptBackoffMs);
      continue;
    }
    S->JoinFinished();
    std::unique_lock<std::mutex> G(S->Lock);
    if (S->Live.size() >= S->Options.MaxConnections) {
      G.unlock();
      const std::string Busy = HttpErrorResponse(503);
      send(Fd, Busy.data(), Busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      shutdown(Fd, SHUT_WR);
      close(Fd);
      continue;
    }
    const std::uint64_t Id = S->NextId++;
    auto& Connection = S->Live[Id];
    Connection.Fd = Fd;
    try {
      // Started under the lock: the thread's own end takes it, so it finds its entry.
      Connection.Thread = std::thread([S, Id, Fd] {
        S->Serve(Id, Fd);
        std::lock_guard<std::mutex> G2(S->Lock);
        auto It = S->Live.find(Id);
        S->Finished.push_back(std::move(It->second.Thread));
        S->Live.erase(It);
        // Closed under the lock, so Stop never shuts down a descriptor number reused meanwhile.
        close(Fd);
        if (S->WakeFd >= 0) {
          const std::uint64_t One = 1;
          if (write(S->WakeFd, &One, sizeof One) < 0) {
            // The counter is full only after 2^64 - 1 wakes.
          }
        }
        S->Changed.notify_all();
      });
    } catch (const std::system_error&) {
      S->Live.erase(Id);
      G.unlock();
      close(Fd);
    }
  }
}

void THttpServer::Stop() {
  const std::shared_ptr<TShared> S = Shared;
  if (!S->Acceptor.joinable() && S->ListenFd < 0)
    return;
  S->Stopping.store(true);
  const std::uint64_t One = 1;
  if (write(S->WakeFd, &One, sizeof One) < 0) {
    // The counter is full only after 2^64 - 1 wakes.
  }
  if (S->Acceptor.joinable())
    S->Acceptor.join();
  {
    // Connection threads wake the acceptor under the lock, never through a closed descriptor.
    std::lock_guard<std::mutex> G(S->Lock);
    close(S->ListenFd);
    close(S->WakeFd);
    S->ListenFd = -1;
    S->WakeFd = -1;
  }

  {
    std::unique_lock<std::mutex> G(S->Lock);
    // Requests still arriving are cut off at once; replies on their way get the wait to leave.
    for (auto& [Id, C] : S->Live)
      if (!C.Responding)
        shutdown(C.Fd, SHUT_RDWR);
    S->Changed.wait_for(G, std::chrono::milliseconds(S->Options.StopTimeoutMs),
                        [&] { return S->Live.empty(); });
    // What is left ends on its own, holding only the state.
    for (auto& [Id, C] : S->Live) {
      shutdown(C.Fd, SHUT_RDWR);
      if (C.Thread.joinable())
        C.Thread.detach();
    }
  }
  S->JoinFinished();
}
