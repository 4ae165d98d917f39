#pragma once

#include <memory>
#include <string>

#include "system/MyModulesWindows.h"

// Puts the process table and processor sampler on a procfs root of the test's, both fresh.
inline void UseProcRoot(const std::string& Root) {
  SetProcPlatform(std::make_shared<TLinuxProc>(TLinuxProcOptions{Root}));
}
