// A progress report with a cancel request: two text lines, a range and a position. The desktop program shows a
// modal progress window; command-line tools print to the terminal.
#pragma once

#include <string>

namespace ff::win {

class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetLine1(const std::string& text) = 0;
  virtual void SetLine2(const std::string& text) = 0;
  /// The number of steps; the position goes back to 0.
  virtual void SetRange(int steps) = 0;
  /// Advances the position by one.
  virtual void Step() = 0;
  /// True once the user asked to stop.
  virtual bool Cancelled() const = 0;
  /// The work is over: a progress window closes now, before the questions that may follow.
  virtual void Finish() {}
};

}  // namespace ff::win
