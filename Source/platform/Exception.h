#pragma once

#include <stdexcept>
#include <string>

// The program's error: carries the text shown to the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
