// A message sink for tests: records every message and answers from a queue (default: Ok / Yes).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ff/win/Message.h"

namespace dvtest {

class RecordingSink : public ff::win::IMessageSink {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    ff::win::Icon icon;
    ff::win::Buttons buttons;
  };
  std::vector<Shown> shown;
  std::deque<ff::win::Answer> answers;

  RecordingSink() { previous_ = ff::win::SetMessageSink(this); }
  ~RecordingSink() override { ff::win::SetMessageSink(previous_); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  ff::win::Answer Show(const std::string& text, const std::string& caption, ff::win::Icon icon,
                       ff::win::Buttons buttons) override {
    shown.push_back({text, caption, icon, buttons});
    if (!answers.empty()) {
      const auto a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == ff::win::Buttons::Ok || buttons == ff::win::Buttons::OkCancel ? ff::win::Answer::Ok
                                                                                     : ff::win::Answer::Yes;
  }
  std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }

 private:
  ff::win::IMessageSink* previous_ = nullptr;
};

}  // namespace dvtest
