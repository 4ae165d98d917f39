#pragma once

#include <string>

// The maker's addresses behind the Help menu and the About dialog. They come from the build
// settings and are empty unless the build names them; an empty one hides what would open it.
struct TMakerAddresses {
  std::string Website;
  std::string Email;
  std::string Forum;
  std::string Donate;
};

// The addresses this build was configured with.
TMakerAddresses BuildMakerAddresses();
// The host part of a web address, as the About dialog shows it ("" for an empty address).
std::string WebsiteHost(const std::string& Address);
