#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP/1.1 requests and responses of a server that answers one request per connection.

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
