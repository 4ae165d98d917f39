#include "platform/HttpRequestParser.h"

#include <cstdint>
#include <cstring>

#include "platform/AsciiText.h"

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// Blanks and tabs, the optional white space around header values.
std::string_view TrimOws(std::string_view S) {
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
  Media = TrimOws(Media.substr(0, Media.find(';')));
  return SameText(Media, "application/x-www-form-urlencoded");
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

std::string PercentDecode(std::string_view S, bool PlusIsBlank) {
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '%' && I + 2 < S.size() && HexDigitValue(S[I + 1]) >= 0 &&
        HexDigitValue(S[I + 2]) >= 0) {
      Out += static_cast<char>(HexDigitValue(S[I + 1]) * 16 + HexDigitValue(S[I + 2]));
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
  Value = TrimOws(Value);
  std::size_t I = 0;
  while (I < Value.size() && !IsBlank(Value[I]))
    ++I;
  if (!SameText(Value.substr(0, I), "Basic") || I == Value.size())
    return std::nullopt;
  const std::optional<std::string> Decoded = Base64Decode(TrimOws(Value.substr(I)));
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
    const std::string_view Value = TrimOws(L->Text.substr(Colon + 1));
    for (char C : Value)
      if (IsControl(C) && C != '\t')
        return Failed(400);
    Q.Headers.emplace_back(std::string(L->Text.substr(0, Colon)), std::string(Value));
  }

  // The body's length.
  std::optional<std::size_t> Length;
  bool Chunked = false;
  bool SeenHost = false;
  for (const auto& [K, V] : Q.Headers) {
    if (SameText(K, "Host")) {
      // Two hosts leave open which one a check looked at (RFC 9112).
      if (SeenHost)
        return Failed(400);
      SeenHost = true;
    } else if (SameText(K, "Transfer-Encoding")) {
      Chunked = true;
    } else if (SameText(K, "Content-Length")) {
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
    R.ExpectContinue = Expect != nullptr && SameText(*Expect, "100-continue");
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
