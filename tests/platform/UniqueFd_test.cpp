#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

bool IsOpen(int Fd) {
  return fcntl(Fd, F_GETFD) != -1;
}

int OpenNull() {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace

TEST(UniqueFd, ClosesOnceWhereverTheDescriptorEndsUp) {
  int Raw = -1;
  {
    TUniqueFd A(OpenNull());
    Raw = A.Get();
    ASSERT_TRUE(IsOpen(Raw));
    TUniqueFd B = std::move(A);
    EXPECT_FALSE(A);
    EXPECT_EQ(B.Get(), Raw);
    // Moved into a container and out again, still one owner.
    std::vector<TUniqueFd> Owners;
    Owners.push_back(std::move(B));
    A = std::move(Owners.back());
    Owners.clear();
    EXPECT_TRUE(IsOpen(Raw));
  }
  EXPECT_FALSE(IsOpen(Raw));

  TUniqueFd C(OpenNull());
  const int First = C.Get();
  C.Reset(OpenNull());
  // The new one opens before the old one closes, so they differ.
  EXPECT_NE(C.Get(), First);
  EXPECT_FALSE(IsOpen(First));
  EXPECT_TRUE(IsOpen(C.Get()));
  C = TUniqueFd();
  EXPECT_FALSE(C);
}

TEST(UniqueFd, ReleaseHandsOverAndCloseReportsTheResult) {
  TUniqueFd A(OpenNull());
  const int Raw = A.Release();
  EXPECT_FALSE(A);
  EXPECT_TRUE(IsOpen(Raw));
  TUniqueFd B(Raw);
  EXPECT_EQ(B.Close(), 0);
  EXPECT_FALSE(B);
  EXPECT_FALSE(IsOpen(Raw));
  EXPECT_EQ(B.Close(), 0);  // nothing held: nothing to close
}
