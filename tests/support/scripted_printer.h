// The shell's side of printing, answered from the test: the calling window it reports, the answer
// of a print, and every window whose page it was asked to print.
#pragma once

#include <string>
#include <vector>

#include "folder_record/folder_record.h"

namespace zorva::testing {

class ScriptedPrinter : public PrintService {
 public:
  Result<std::string> window = std::string("main");
  Result<void> answer;
  std::vector<std::string> pages;

  Result<std::string> calling_window() override { return window; }
  Result<void> print_page(const std::string& of) override {
    pages.push_back(of);
    return answer;
  }
};

}  // namespace zorva::testing
