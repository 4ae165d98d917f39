#include "platform/ErrorText.h"

#include <cstring>

namespace {

// The GNU strerror_r gives the text, which need not be in the buffer.
[[maybe_unused]] std::string FromStrerrorR(const char* Text, const char* /*Buffer*/, int) {
  return Text;
}

// The XSI strerror_r fills the buffer and gives 0, or an error for a number it does not know.
[[maybe_unused]] std::string FromStrerrorR(int Result, const char* Buffer, int Error) {
  if (Result == 0)
    return Buffer;
  return "Unknown error " + std::to_string(Error);
}

}  // namespace

std::string SystemErrorText(int Error) {
  char buffer[256] = {};
  return FromStrerrorR(strerror_r(Error, buffer, sizeof buffer), buffer, Error);
}
