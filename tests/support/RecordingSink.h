// A message sink for tests: records every message and answers from a queue (default: Ok / Yes).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ff/win/MessageBox.h"

namespace dvtest {

// Installs itself as the message sink for as long as it lives and then puts back the sink it
// replaced. Code under test that reports a message reaches Show(), which stores the call and
// returns at once, so nothing waits for a user. Because each object restores the sink it found,
// nested ones must end in reverse order of creation.
class RecordingSink : public ff::win::IMessageSink {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    ff::win::MessageKind icon;
    ff::win::MessageButtons buttons;
  };
  std::vector<Shown> shown;
  std::deque<ff::win::MessageAnswer> answers;

  RecordingSink() { previous_ = ff::win::SetMessageSink(this); }
  ~RecordingSink() override { ff::win::SetMessageSink(previous_); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind icon,
                       ff::win::MessageButtons buttons) override {
    shown.push_back({text, caption, icon, buttons});
    if (!answers.empty()) {
      // Queued answers are used oldest first, one per message.
      const auto a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == ff::win::MessageButtons::Ok || buttons == ff::win::MessageButtons::OkCancel ? ff::win::MessageAnswer::Ok
                                                                                     : ff::win::MessageAnswer::Yes;
  }
  std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }

 private:
  ff::win::IMessageSink* previous_ = nullptr;
};

}  // namespace dvtest
