#pragma once

#include <string>

// The system's text for an errno value, as strerror gives it, but safe on any thread.
std::string SystemErrorText(int Error);
