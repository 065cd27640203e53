// Progress of long work: a main text, a sub text, a range and a position, and a cancel request. The desktop program
// shows a progress dialog, the command-line tools a bar on the terminal; work may run without one.
#pragma once

#include <string>

namespace ff::win {

class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetMainText(const std::string& text) = 0;
  virtual void SetSubText(const std::string& text) = 0;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetPos(int pos) = 0;
  virtual void StepIt() = 0;
  /// True once the user asked to cancel.
  virtual bool Cancelled() = 0;
};

}  // namespace ff::win
