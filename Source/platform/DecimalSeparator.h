#pragma once

#include <string>

// The decimal separator of the user's number format (UTF-8), as the system locale gives it.
std::string DecimalSeparator();
