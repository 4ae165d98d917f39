#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class TDBusRig;

// One method call as a mock logged it. Args are the logged texts: True/False for booleans,
// decimal numbers, strings without their quotes, [..] and {..} for arrays and dictionaries.
struct TDBusCallRecord {
  std::string Method;
  std::vector<std::string> Args;
  bool operator==(const TDBusCallRecord&) const = default;
};

// A mock service (a dbusmock process) on the rig's bus. Owned by the rig.
class TDBusMock {
 public:
  const std::string& BusName() const { return FBusName; }
  const std::string& Path() const { return FPath; }
  const std::string& Interface() const { return FInterface; }
  bool Running() const { return FPid > 0; }

  // Every call logged since the start or the last ClearCalls, in order, across all objects of
  // the mock. A synchronous call that has returned is always in the log already. The mock
  // logs its own set-up calls too (AddSession, Set, ...): call ClearCalls after set-up, or
  // filter by method.
  std::vector<TDBusCallRecord> Calls() const;
  std::vector<TDBusCallRecord> Calls(const std::string& Method) const;
  void ClearCalls();

  // Remote control through the mock's org.freedesktop.DBus.Mock interface on its main object.
  // Code is dbusmock's method body ("ret = ..."; raise a DBusException to fail). Interface ""
  // means the mock's main interface.
  void AddMethod(const std::string& Interface, const std::string& Name, const std::string& InSig,
                 const std::string& OutSig, const std::string& Code);
  // Value in dbus-send's notation without the "variant:" prefix, e.g. "string:Playing".
  void AddProperty(const std::string& Interface, const std::string& Name, const std::string& Value);
  // Runs Python code inside the mock, on its main object (self), with dbus and the mock's
  // objects at hand; for what dbus-send cannot express, such as an array property:
  //   Exec("self.AddProperty('i.f', 'P', dbus.Array([dbus.ObjectPath('/a')], signature='o'))")
  // Raises std::runtime_error with the Python error when the code fails. Not logged as a call.
  void Exec(const std::string& PythonCode);
  // Any other method of the mock interface (AddSession, AddObject, ...); args in dbus-send's
  // typed notation ("string:c1", "uint32:1000", "boolean:true"). Returns the reply text.
  std::string MockCall(const std::string& Method, const std::vector<std::string>& Args = {});

  // Kills the mock; its bus name disappears, so callers see the service as absent.
  void Stop();

 private:
  friend class TDBusRig;
  TDBusMock(TDBusRig& Rig) : FRig(Rig) {}
  TDBusRig& FRig;
  std::string FBusName, FPath, FInterface, FLogFile;
  off_t FLogStart = 0;
  pid_t FPid = -1;
};

// A private dbus-daemon that serves this process as both the system and the session bus, with
// dbusmock services on it. The constructor sets DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS (the destructor restores them), so it must exist before the first
// D-Bus connection of the process: Qt keeps its bus connections for the life of the process.
// Make one per test process (Shared()), and start and stop mocks per test. The bus has no
// service activation, so nothing of the machine is ever started or reached. Every process is
// killed in the destructor, and also dies with the test process if that crashes.
// Failures to start raise std::runtime_error with the daemon's or mock's own output.
class TDBusRig {
 public:
  TDBusRig();
  ~TDBusRig();
  TDBusRig(const TDBusRig&) = delete;
  TDBusRig& operator=(const TDBusRig&) = delete;

  // The process-wide rig, made on first use and torn down at exit.
  static TDBusRig& Shared();

  const std::string& Address() const { return FAddress; }
  const std::string& Dir() const { return FDir; }

  // A dbusmock template by name ("logind", "upower", ...) or by the path of a template file
  // ending in .py; ParametersJson is the template's -p dictionary.
  TDBusMock& StartTemplate(const std::string& Template, const std::string& ParametersJson = "");
  // A bare dbusmock object, to be filled with AddMethod/AddProperty.
  TDBusMock& StartMock(const std::string& BusName, const std::string& Path,
                       const std::string& Interface);

  // org.freedesktop.DBus.NameHasOwner on the rig's bus.
  bool NameHasOwner(const std::string& BusName);
  // Waits (polling) until the name is owned; false after TimeoutMs.
  bool WaitForName(const std::string& BusName, int TimeoutMs = 10000);

  // dbus-send on the rig's bus with typed args ("string:x"); returns the printed reply.
  // Raises std::runtime_error with dbus-send's error text when the call fails.
  std::string Send(const std::string& Dest, const std::string& Path, const std::string& Interface,
                   const std::string& Method, const std::vector<std::string>& Args = {});

 private:
  TDBusMock& Launch(std::vector<std::string> Argv, std::unique_ptr<TDBusMock> Mock);
  std::string FDir, FAddress, FOldSystem, FOldSession;
  bool FHadSystem = false, FHadSession = false;
  pid_t FDaemon = -1;
  std::vector<std::unique_ptr<TDBusMock>> FMocks;
  int FNextLog = 0;
};
