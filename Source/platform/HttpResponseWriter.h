#pragma once

#include <string>

#include "platform/HttpMessage.h"

// The response writer: the bytes of a reply, a pure function of the response.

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
