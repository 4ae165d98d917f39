/*
 * Exercises the blocking D-Bus helpers against a mock service on the rig's private bus. The
 * fixture brings up the bus and one QCoreApplication for the suite, then starts the mock before
 * each test and stops it after. Tests add methods to the mock, with their signatures and a Python
 * body, and check what Call or DBusGetProperty makes of the answers: typed values, unwrapped
 * variants and error names.
 */
#include "platform/DBusCall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "kit/DBusRig.h"

namespace {

const char* const Name = "org.example.KvCall";
const char* const Path = "/org/example/KvCall";
const char* const Iface = "org.example.KvCall";

struct DBusCallFixture : ::testing::Test {
  static void SetUpTestSuite() {
    TDBusRig::Shared();  // before Qt's first bus connection
    // QCoreApplication keeps references to argc and argv, so these must live as long as it does;
    // hence static, like the application itself.
    static int argc = 1;
    static char name[] = "DBusCall_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  void SetUp() override { Mock = &TDBusRig::Shared().StartMock(Name, Path, Iface); }
  // Stop has to bear a second call, since the failure test already stops the mock itself.
  void TearDown() override { Mock->Stop(); }
  TDBusReply Call(const std::string& Method, const std::vector<TDBusValue>& Args = {},
                  int TimeoutMs = DBusDefaultTimeoutMs) {
    return DBusCallMethod(TDBusBus::Session, Name, Path, Iface, Method, Args, TimeoutMs);
  }
  TDBusMock* Mock = nullptr;
};

TEST_F(DBusCallFixture, ValuesTravelBothWays) {
  // Each method echoes its one argument, so the value goes out and comes back in its own type.
  const std::vector<std::pair<std::string, TDBusValue>> cases = {
      {"b", true},
      {"y", std::uint8_t{200}},
      {"i", std::int32_t{-5}},
      {"u", std::uint32_t{4000000000u}},
      {"x", std::int64_t{-9000000000}},
      {"t", std::uint64_t{18000000000000000000u}},
      {"d", 2.5},
      {"s", std::string("h\xc3\xa9llo")},
      {"o", TDBusObjectPath{"/a/b"}},
      {"as", std::vector<std::string>{"x", "", "z"}},
  };
  // The numbers are picked to show a wrong width or sign: 4000000000 is beyond a signed 32-bit
  // integer, -9000000000 needs 64 bits, and 18000000000000000000 is beyond a signed 64-bit one.
  for (const auto& [sig, value] : cases) {
    SCOPED_TRACE(sig);
    // Gives each signature a method of its own: "b" becomes Echo1b and "as" becomes Echo2as.
    const std::string method = "Echo" + std::to_string(sig.size()) + sig;
    Mock->AddMethod("", method, sig, sig, "ret = args[0]");
    const TDBusReply reply = Call(method, {value});
    ASSERT_TRUE(reply.Ok) << reply.ErrorName << " " << reply.ErrorMessage;
    ASSERT_EQ(reply.Values.size(), 1u);
    EXPECT_EQ(reply.Values[0], value);
  }
}

TEST_F(DBusCallFixture, ObjectPathListsAndVariantsAreUnwrapped) {
  Mock->AddMethod("", "Paths", "", "ao",
                  "ret = [dbus.ObjectPath('/p/1'), dbus.ObjectPath('/p/2')]");
  EXPECT_EQ(Call("Paths").First<std::vector<std::string>>(),
            (std::vector<std::string>{"/p/1", "/p/2"}));
  // An array without elements still has to come back as an empty list, since its type is in the
  // signature and not in its contents.
  Mock->AddMethod("", "NoPaths", "", "ao", "ret = []");
  EXPECT_EQ(Call("NoPaths").First<std::vector<std::string>>(), std::vector<std::string>{});
  Mock->AddMethod("", "Wrapped", "", "v", "ret = dbus.String('inside', variant_level=1)");
  EXPECT_EQ(Call("Wrapped").First<std::string>(), "inside");

  // Runs Python inside the mock so that the array can carry the element signature 'o'; the paths
  // are then expected as plain strings.
  Mock->Exec("self.AddProperty('" + std::string(Iface) +
             "', 'Active', dbus.Array([dbus.ObjectPath('/c/1'), dbus.ObjectPath('/c/2')], "
             "signature='o'))");
  Mock->AddProperty(Iface, "Status", "string:Playing");
  EXPECT_EQ(DBusGetProperty(TDBusBus::Session, Name, Path, Iface, "Active"),
            TDBusValue(std::vector<std::string>{"/c/1", "/c/2"}));
  EXPECT_EQ(DBusGetProperty(TDBusBus::Session, Name, Path, Iface, "Status"),
            TDBusValue(std::string("Playing")));
  // A property that does not exist gives nullopt, while the unread type below gives a successful
  // reply holding one empty value.
  EXPECT_EQ(DBusGetProperty(TDBusBus::Session, Name, Path, Iface, "Missing"), std::nullopt);
  // A type the program never reads arrives as nothing rather than as a wrong value.
  Mock->AddMethod("", "Dict", "", "a{sv}", "ret = {'k': dbus.Int32(1, variant_level=1)}");
  const TDBusReply dict = Call("Dict");
  ASSERT_TRUE(dict.Ok);
  EXPECT_EQ(dict.Values, std::vector<TDBusValue>{std::monostate{}});
}

TEST_F(DBusCallFixture, FailuresComeBackAsAFailedReply) {
  Mock->AddMethod("", "Refuse", "", "",
                  "raise dbus.exceptions.DBusException('not you', "
                  "name='org.freedesktop.DBus.Error.AccessDenied')");
  Mock->AddMethod("", "Hang", "", "", "import time; time.sleep(30)");
  const TDBusReply refused = Call("Refuse");
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.ErrorName, "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(refused.ErrorMessage, "not you");

  // 200 ms against a sleep of 30 s: only the caller's time limit can end this call, and it must
  // show up as NoReply.
  const TDBusReply late = Call("Hang", {}, 200);
  EXPECT_FALSE(late.Ok);
  EXPECT_EQ(late.ErrorName, "org.freedesktop.DBus.Error.NoReply");

  EXPECT_TRUE(DBusNameHasOwner(TDBusBus::System, Name));  // one bus serves both in the rig
  // Names and owners are answered by the bus itself, so these checks do not depend on the mock,
  // which may still be asleep in Hang.
  const auto names = DBusListNames(TDBusBus::Session);
  EXPECT_NE(std::find(names.begin(), names.end(), Name), names.end());
  Mock->Stop();
  EXPECT_FALSE(DBusNameHasOwner(TDBusBus::Session, Name));
  // The same method that was refused with AccessDenied above now fails with ServiceUnknown,
  // because nobody owns the name any more.
  const TDBusReply absent = Call("Refuse");
  EXPECT_FALSE(absent.Ok);
  EXPECT_EQ(absent.ErrorName, "org.freedesktop.DBus.Error.ServiceUnknown");
  // An absent service and a missing property both read as nullopt, so a caller cannot tell them
  // apart by the result.
  EXPECT_FALSE(DBusGetProperty(TDBusBus::Session, Name, Path, Iface, "Status").has_value());
}

}  // namespace
