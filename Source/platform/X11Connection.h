#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct _XDisplay;
struct xcb_connection_t;

// A connection to an X display, spoken through Xlib and xcb alike: the xcb requests go over
// Xlib's own connection. A server that goes away never ends the program: the call in progress
// returns with an error, Lost() turns true, and the owner connects afresh when it likes.
// Each connection belongs to one thread; a thread of its own opens a connection of its own.
class TX11Connection {
 public:
  // Empty: $DISPLAY (none set: not connected).
  explicit TX11Connection(const std::string& DisplayName = {});
  ~TX11Connection();
  TX11Connection(const TX11Connection&) = delete;
  TX11Connection& operator=(const TX11Connection&) = delete;

  // Connected (and not yet found lost).
  explicit operator bool() const { return FDisplay != nullptr && !Lost(); }
  bool Lost() const { return FLost.load(); }

  _XDisplay* Xlib() const { return FDisplay; }
  xcb_connection_t* Xcb() const { return FXcb; }
  int ScreenNumber() const { return FScreen; }
  std::uint32_t Root() const { return FRoot; }
  // The atom of Name, made when missing; 0 (None) when the server does not answer.
  std::uint32_t InternAtom(const char* Name) const;

 private:
  _XDisplay* FDisplay = nullptr;
  xcb_connection_t* FXcb = nullptr;
  int FScreen = 0;
  std::uint32_t FRoot = 0;
  std::atomic<bool> FLost{false};
};
