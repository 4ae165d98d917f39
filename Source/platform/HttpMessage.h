#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP/1.1 requests and responses of a server that answers one request per connection: the
// request parser and the response writer are pure functions over bytes.

using THttpFields = std::vector<std::pair<std::string, std::string>>;

// The parser's limits; a request past one gets the status named beside it.
struct THttpLimits {
  std::size_t MaxRequestLine = 8 * 1024;   // 414
  std::size_t MaxHeaderBytes = 16 * 1024;  // 431, all header lines together
  std::size_t MaxHeaderCount = 100;        // 431
  std::size_t MaxBody = 64 * 1024;         // 413
};

struct THttpRequest {
  // "GET", "POST" or "HEAD"; the parser refuses every other method.
  std::string Method;
  // The target as it stood in the request line.
  std::string RawTarget;
  // The target's path, percent-decoded ("+" kept), without the query; an absolute-form target
  // is reduced to its path.
  std::string Path;
  // The decoded pairs of the query, or of an url-encoded POST body, in order of appearance.
  THttpFields Params;
  // The Basic credentials of the first Authorization header; both empty when there are none.
  std::string User;
  std::string Password;
  // Every header in order, names as sent, values without the surrounding blanks.
  THttpFields Headers;
  std::string Body;
  // The client's numeric IPv4 address; set by the server, not by the parser.
  std::string PeerAddress;

  // The value of the first pair whose key matches (ASCII case ignored); empty when none does.
  std::string Param(std::string_view Key) const;
  // The first header of that name (ASCII case ignored); none when absent.
  const std::string* Header(std::string_view Name) const;
};

struct THttpResponse {
  int Status = 200;
  // None: no Content-Type header.
  std::optional<std::string> ContentType = std::string("text/html");
  // Extra headers, written in the order set.
  THttpFields Headers;
  std::string Body;
  // With status 401: the realm of the WWW-Authenticate header.
  std::string Realm;
  // With status 302: the Location header.
  std::string Location;
  // The reply leaves this much later, without holding a connection slot meanwhile.
  int DelayMs = 0;

  // Replaces a header set before, or appends it (names compared without regard to case).
  void SetHeader(std::string_view Name, std::string Value);
  // 302 to Location, no body and no content type; the extra headers stay.
  void Redirect(std::string ALocation);
};

enum class THttpParseState { Incomplete, Complete, Error };

struct THttpParseResult {
  THttpParseState State = THttpParseState::Incomplete;
  // Error: the status to answer with.
  int ErrorStatus = 0;
  // Incomplete: the head has arrived and the body has not; the request asked for a
  // "100 Continue"; how many bytes the whole request takes.
  bool HeadComplete = false;
  bool ExpectContinue = false;
  std::size_t TotalBytes = 0;
  // Complete: the request, taken from the first TotalBytes bytes (what follows is ignored).
  THttpRequest Request;
};

// Reads one request from the start of Data. A bare LF ends a line as CR LF does.
THttpParseResult ParseHttpRequest(std::string_view Data, const THttpLimits& Limits = {});

// Percent-decoding: an invalid or cut-off escape stays as it is; with PlusIsBlank "+" is a blank.
std::string PercentDecode(std::string_view S, bool PlusIsBlank);
// "a=1&b=2" into decoded pairs in order; empty pieces are skipped, a piece without "=" has an
// empty value.
THttpFields SplitParams(std::string_view S);
// Standard base64 with or without padding; none for a character outside the alphabet, padding
// anywhere but the end, or a length or trailing bits no encoder produces.
std::optional<std::string> Base64Decode(std::string_view S);
// The user and password of an Authorization header value; none unless it is Basic (the scheme
// in any letter case) with base64 that decodes. The split is at the first ":"; without one the
// password is empty.
std::optional<std::pair<std::string, std::string>> ParseBasicCredentials(std::string_view Value);

// "OK", "Found", ...; the empty text for a status this server never sends.
const char* HttpReasonPhrase(int Status);
// The bytes of the response: status line, Connection: close, Content-Type when set,
// Content-Length, WWW-Authenticate or Location for 401 and 302, the headers that forbid framing,
// then the extra headers. A 401
// without a body gets the short page naming the status. With HeadOnly the body is left out and
// Content-Length still gives its size.
std::string SerializeHttpResponse(const THttpResponse& Response, bool HeadOnly = false);
// A bodiless response with one of the server's own statuses (400, 411, 413, 414, 431, 501, 503),
// framing forbidden as on every reply.
std::string HttpErrorResponse(int Status);
