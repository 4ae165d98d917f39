#pragma once

#include <string>
#include <vector>

#include "platform/ExceptionReporter.h"

// Keeps the texts that would have been shown in the error box.
class TRecordingReporter : public IExceptionReporter {
 public:
  void Report(const std::string& Text) override { Reports.push_back(Text); }
  std::vector<std::string> Reports;
};
