#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The texts users see stay what they were; unknown numbers included.
TEST(ErrorText, SameTextsAsStrerror) {
  for (const int error : {0, EPERM, ENOENT, EACCES, EADDRINUSE, EAFNOSUPPORT, 4711, -3}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(SystemErrorText(error), std::strerror(error));
  }
}

}  // namespace
