// Progress on the terminal: a bar redrawn in place on standard error when it is a terminal, otherwise a line at
// every tenth of the work.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ff/win/Progress.h"

namespace dvbtool {

// Shows progress on standard error, leaving standard output to the results. Each setter and each
// step stores its change and calls Draw, which redraws a bar on a terminal or else prints a line
// when the tenth changes.
class TerminalProgress : public ff::win::IProgress {
 public:
  TerminalProgress() : tty_(::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override {
    // The bar is drawn without a line break, so one is added for whatever prints next.
    if (tty_ && drawn_) std::fputc('\n', stderr);
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void SetLine1(const std::string& text) override {
    line1_ = text;
    Draw();
  }
  void SetLine2(const std::string& text) override {
    line2_ = text;
    Draw();
  }
  void SetRange(int steps) override {
    steps_ = steps;
    pos_ = 0;
    // Lets a new range print its 0% line even if the last one ended in the same tenth.
    lastTenth_ = -1;
    Draw();
  }
  void Step() override {
    ++pos_;
    Draw();
  }
  bool Cancelled() const override { return false; }

 private:
  void Draw() {
    const int percent = steps_ > 0 ? pos_ * 100 / steps_ : 0;
    if (tty_) {
      const int filled = percent / 5;
      // Returns to the line start and clears it, so a shorter text leaves no remains.
      std::fprintf(stderr, "\r\033[K[%s%s] %3d%% %s %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                   std::string(static_cast<std::size_t>(20 - filled), ' ').c_str(), percent, line1_.c_str(),
                   line2_.c_str());
      drawn_ = true;
    } else if (percent / 10 != lastTenth_) {
      lastTenth_ = percent / 10;
      std::fprintf(stderr, "%3d%% %s\n", percent, line1_.c_str());
    }
  }

  bool tty_;
  bool drawn_ = false;
  int steps_ = 0;
  int pos_ = 0;
  int lastTenth_ = -1;
  std::string line1_, line2_;
};

}  // namespace dvbtool
