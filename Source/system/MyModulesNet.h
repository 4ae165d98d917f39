#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Addresses, the port test and MD5 text. None of these raises: failures come
// back through the result. Every routine is safe on any thread.

// The dotted-decimal form of an IPv4 address text: 7 to 15 characters, four parts split at ".",
// each a whole number from 0 to 255 ("0001.2.3.$A" gives "1.2.3.10"); none when S is no such
// text. The one reader of address texts: validation, the port test and the web server's bind all
// go through it, so they never disagree about which address a text names.
std::optional<std::string> CanonicalIPv4(std::string_view S);
// True when S is not a valid IPv4 address text.
bool IsIPAddressInvalid(std::string_view S);

// The addresses that the name resolver gives for the host's own name, IPv4 only, in its order
// and with repeats kept; none when the name does not resolve.
using TAddressResolver = std::function<std::vector<std::string>(const std::string& HostName)>;
std::vector<std::string> ResolveHostAddresses(const std::string& HostName);
// List becomes "0.0.0.0", "127.0.0.1" and then the resolver's addresses for the host name.
void GetLocalIPAddresses(std::vector<std::string>& List,
                         const TAddressResolver& Resolver = ResolveHostAddresses);

// True when something accepts TCP connections at Host and Port within TimeoutMs. Host is an
// address text or a name; nothing is sent.
bool IsTcpPortInUse(std::string_view Host, std::uint16_t Port, int TimeoutMs = 5000);

// The MD5 digest of the bytes of S as 32 upper-case hexadecimal digits.
std::string MD5Hex(std::string_view S);
// A == B, in a time that does not depend on where they differ (for digests).
bool ConstantTimeEquals(std::string_view A, std::string_view B);
