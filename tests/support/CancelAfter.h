// A progress that asks to be cancelled once a number of steps were reported; it keeps the range it was given, the
// steps and the second lines, for the tests to look at.
#pragma once

#include <string>
#include <vector>

#include "ff/win/Progress.h"

namespace dvtest {

class CancelAfter : public ff::win::IProgress {
 public:
  explicit CancelAfter(int limit) : limit_(limit) {}
  void SetLine1(const std::string&) override {}
  void SetLine2(const std::string& text) override { lines2.push_back(text); }
  void SetRange(int n) override { range = n; }
  void Step() override { ++steps; }
  bool Cancelled() const override { return steps >= limit_; }

  int steps = 0;
  int range = 0;
  std::vector<std::string> lines2;

 private:
  int limit_;
};

}  // namespace dvtest
