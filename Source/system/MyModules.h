#pragma once

// The whole MyModules unit: each topic header adds its include line here.
#include "system/MyModulesNet.h"
#include "system/MyModulesPower.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesSound.h"
#include "system/MyModulesText.h"
#include "system/MyModulesWindows.h"
#include "system/MyScreenCapture.h"
