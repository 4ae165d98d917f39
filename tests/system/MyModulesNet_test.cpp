#include "system/MyModulesNet.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on a free loopback port.
class TListener {
 public:
  TListener() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    listen(Fd, 4);
    socklen_t Len = sizeof A;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
    Port = ntohs(A.sin_port);
  }
  ~TListener() { Close(); }
  void Close() {
    if (Fd >= 0)
      close(Fd);
    Fd = -1;
  }
  int Fd = -1;
  std::uint16_t Port = 0;
};

}  // namespace

TEST(Addresses, CanonicalFormAndValidity) {
  struct TCase {
    const char* Text;
    const char* Canonical;  // null: invalid
  };
  const TCase Cases[] = {
      {"1.2.3.4", "1.2.3.4"},
      {"127.0.0.1", "127.0.0.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"0001.2.3.4", "1.2.3.4"},  // leading zeros are decimal, never octal
      {"010.0.0.1", "10.0.0.1"},
      {"$A.0.0.1", "10.0.0.1"},
      {"0x1.2.3.4", "1.2.3.4"},
      {" 1.2.3.4", "1.2.3.4"},
      {"+1.2.3.4", "1.2.3.4"},
      {"1.2.3", nullptr},
      {"1.2.3.256", nullptr},
      {"1..2.34", nullptr},
      {"a.b.c.d", nullptr},
      {"1.2.3.4 ", nullptr},
      {"1.2.3.4.5", nullptr},
      {"-1.2.3.4", nullptr},
      {"1.2.3.4444444444", nullptr},  // over 15 characters
      {"", nullptr},
  };
  for (const auto& C : Cases) {
    auto Got = CanonicalIPv4(C.Text);
    if (C.Canonical) {
      EXPECT_EQ(Got, std::string(C.Canonical)) << C.Text;
      EXPECT_FALSE(IsIPAddressInvalid(C.Text)) << C.Text;
    } else {
      EXPECT_EQ(Got, std::nullopt) << C.Text;
      EXPECT_TRUE(IsIPAddressInvalid(C.Text)) << C.Text;
    }
  }
}

TEST(Addresses, LocalListStartsWithTheFixedEntriesAndKeepsTheResolversOrder) {
  std::string AskedFor;
  std::vector<std::string> List = {"stale"};
  GetLocalIPAddresses(List, [&](const std::string& Name) {
    AskedFor = Name;
    return std::vector<std::string>{"127.0.0.1", "10.1.2.3", "10.1.2.3"};
  });
  char Host[256] = {};
  gethostname(Host, sizeof Host - 1);
  EXPECT_EQ(AskedFor, Host);
  EXPECT_EQ(List, (std::vector<std::string>{"0.0.0.0", "127.0.0.1", "127.0.0.1", "10.1.2.3",
                                            "10.1.2.3"}));

  GetLocalIPAddresses(List, [](const std::string&) { return std::vector<std::string>{}; });
  EXPECT_EQ(List, (std::vector<std::string>{"0.0.0.0", "127.0.0.1"}));

  // The real resolver gives each address once, not once per socket type.
  auto Local = ResolveHostAddresses("localhost");
  EXPECT_EQ(std::count(Local.begin(), Local.end(), "127.0.0.1"), 1);
  EXPECT_TRUE(ResolveHostAddresses("").empty());
}

TEST(PortTest, TrueOnlyWhileSomethingListens) {
  TListener Listener;
  EXPECT_TRUE(IsTcpPortInUse("127.0.0.1", Listener.Port));
  EXPECT_TRUE(IsTcpPortInUse("0127.0.0.01", Listener.Port));  // the address the check accepted
  EXPECT_TRUE(IsTcpPortInUse("localhost", Listener.Port));
  Listener.Close();
  EXPECT_FALSE(IsTcpPortInUse("127.0.0.1", Listener.Port));
  EXPECT_FALSE(IsTcpPortInUse("", 80));
  EXPECT_FALSE(IsTcpPortInUse("no-such-host.invalid", 80));
}

TEST(Md5Text, KnownDigestsInUpperCase) {
  struct TCase {
    std::string Text;
    const char* Digest;
  };
  const TCase Cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {"\xC3\xA9", "66DDCD97CFDEABB2F6FB8A999B4BC76F"},
      {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MD5Hex(C.Text), C.Digest) << C.Text;
}

TEST(Md5Text, ConstantTimeEqualsIsPlainEquality) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals(MD5Hex("pw"), MD5Hex("pw")));
  EXPECT_FALSE(ConstantTimeEquals(MD5Hex("pw"), MD5Hex("pW")));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
}
