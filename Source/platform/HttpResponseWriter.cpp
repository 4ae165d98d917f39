#include "platform/HttpResponseWriter.h"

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

// No other site may show a reply in a frame, where one click on it could start something.
constexpr std::string_view NoFraming =
    "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";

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
  Out += NoFraming;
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
  Out += "Connection: close\r\nContent-Length: 0\r\n";
  Out += NoFraming;
  Out += "\r\n";
  return Out;
}
