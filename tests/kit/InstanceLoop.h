#pragma once

#include <chrono>
#include <functional>
#include <string>

// Waits until the program behind the instance socket Socket runs its message loop: its listener
// reads a request only there, and closes the connection once it has. Connects, again and again
// while Alive holds, sends Request and the end of it, and waits for the close. False when Alive
// fails or Limit passes first.
bool WaitForInstanceLoop(const std::string& Socket, const std::string& Request,
                         std::chrono::milliseconds Limit, const std::function<bool()>& Alive);
