#include "platform/ExceptionReporter.h"

std::string ExceptionText(const std::exception_ptr& Error) {
  std::string Text;
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    Text = E.what();
  } catch (...) {
    Text = "Unknown error";
  }
  // Line breaks as the widgets expect them: CR LF and a lone CR become LF.
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r') {
      Out += '\n';
      if (I + 1 < Text.size() && Text[I + 1] == '\n')
        ++I;
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

void RunGuarded(IExceptionReporter& Reporter, const std::function<void()>& Body) {
  try {
    Body();
  } catch (...) {
    Reporter.Report(ExceptionText(std::current_exception()));
  }
}
