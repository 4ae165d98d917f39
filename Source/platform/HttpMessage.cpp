#include "platform/HttpMessage.h"

#include "platform/AsciiText.h"

std::string THttpRequest::Param(std::string_view Key) const {
  for (const auto& [K, V] : Params)
    if (SameText(K, Key))
      return V;
  return {};
}

const std::string* THttpRequest::Header(std::string_view Name) const {
  for (const auto& [K, V] : Headers)
    if (SameText(K, Name))
      return &V;
  return nullptr;
}

void THttpResponse::SetHeader(std::string_view Name, std::string Value) {
  for (auto& [K, V] : Headers)
    if (SameText(K, Name)) {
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
