#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/HttpMessage.h"

// The request parser: a pure function over bytes, safe on any thread.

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
