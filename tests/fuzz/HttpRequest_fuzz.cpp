// Requests come from anyone who can reach the port: any bytes must parse or be refused without
// harm, and what is accepted must mean one thing only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/HttpRequestParser.h"
#include "platform/HttpResponseWriter.h"

namespace {

void Require(bool Condition) {
  if (!Condition)
    std::abort();
}

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z')
      X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z')
      Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y)
      return false;
  }
  return true;
}

std::string Base64Encode(std::string_view S) {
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

// The request written out again as a client would send it.
std::string Serialise(const THttpRequest& R) {
  std::string Out = R.Method + " " + R.RawTarget + " HTTP/1.1\r\n";
  for (const auto& [K, V] : R.Headers)
    Out += K + ": " + V + "\r\n";
  return Out + "\r\n" + R.Body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const THttpLimits Limits;

  // Decoders never grow their input.
  Require(PercentDecode(Bytes, true).size() <= Size);
  for (const auto& [K, V] : SplitParams(Bytes))
    Require(K.size() + V.size() <= Size);
  // Base64 is taken only when it is exactly what an encoder makes (padding may be left off).
  if (const auto Decoded = Base64Decode(Bytes)) {
    std::string Padded(Bytes);
    while (Padded.size() % 4 != 0)
      Padded += '=';
    Require(Base64Encode(*Decoded) == Padded);
  }

  const THttpParseResult R = ParseHttpRequest(Bytes, Limits);
  if (R.State == THttpParseState::Error) {
    Require(HttpReasonPhrase(R.ErrorStatus)[0] != '\0');
    return 0;
  }
  if (R.State == THttpParseState::Incomplete)
    return 0;

  const THttpRequest& Q = R.Request;
  Require(R.TotalBytes <= Size);
  Require(Q.Method == "GET" || Q.Method == "POST" || Q.Method == "HEAD");
  Require(Q.Body.size() <= Limits.MaxBody);
  Require(Q.Headers.size() <= Limits.MaxHeaderCount);
  Require(Q.Path.size() <= Q.RawTarget.size());
  bool Chunked = false;
  int Hosts = 0;
  for (const auto& [K, V] : Q.Headers) {
    Chunked = Chunked || SameAscii(K, "Transfer-Encoding");
    Hosts += SameAscii(K, "Host") ? 1 : 0;
    // A value never carries a line end into the request.
    Require(V.find('\r') == std::string::npos && V.find('\n') == std::string::npos);
  }
  // Transfer-Encoding, with or without Content-Length, is never taken; nor two hosts.
  Require(!Chunked);
  Require(Hosts <= 1);
  // Credentials come from the first Authorization header alone.
  if (!Q.User.empty() || !Q.Password.empty()) {
    const std::string* Auth = Q.Header("Authorization");
    Require(Auth != nullptr);
    const auto Pair = ParseBasicCredentials(*Auth);
    Require(Pair && Pair->first == Q.User && Pair->second == Q.Password);
  }

  // Written out again, the request reads back the same (CR LF line ends may add a byte a line).
  THttpLimits Wider = Limits;
  Wider.MaxHeaderBytes += Q.Headers.size() + 1;
  const THttpParseResult Again = ParseHttpRequest(Serialise(Q), Wider);
  Require(Again.State == THttpParseState::Complete);
  const THttpRequest& A = Again.Request;
  Require(A.Method == Q.Method && A.RawTarget == Q.RawTarget && A.Path == Q.Path);
  Require(A.Headers == Q.Headers && A.Body == Q.Body && A.Params == Q.Params);
  Require(A.User == Q.User && A.Password == Q.Password);
  return 0;
}
