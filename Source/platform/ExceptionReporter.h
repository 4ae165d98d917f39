#pragma once

#include <exception>
#include <functional>
#include <string>

// Where an exception that reaches one of the program's entry points ends up.
class IExceptionReporter {
 public:
  virtual ~IExceptionReporter() = default;
  virtual void Report(const std::string& Text) = 0;
};

// Runs Body; an exception it raises is handed to Reporter and goes no further.
void RunGuarded(IExceptionReporter& Reporter, const std::function<void()>& Body);

// The text shown for a caught exception: its message, CR mapped to LF.
std::string ExceptionText(const std::exception_ptr& Error);
