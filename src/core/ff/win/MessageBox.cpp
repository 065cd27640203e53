/*
 * Forwards each ShowMessage call to one process-wide sink pointer, which starts at the built-in
 * standard-error sink and is swapped atomically; a null request becomes that default, so the
 * pointer is never null and is used unchecked.
 */
#include "ff/win/MessageBox.h"

#include <atomic>
#include <iostream>

namespace ff::win {

namespace {

class StderrSink : public IMessageSink {
 public:
  MessageAnswer Show(const std::string& text, const std::string& caption, MessageKind,
                     MessageButtons buttons) override {
    std::cerr << caption << ": " << text << '\n';
    return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel ? MessageAnswer::Ok
                                                                                : MessageAnswer::Yes;
  }
};

StderrSink gStderrSink;
std::atomic<IMessageSink*> gSink{&gStderrSink};

}  // namespace

// Only the pointer is kept, so the caller's sink must outlive its installation.
IMessageSink* SetMessageSink(IMessageSink* sink) { return gSink.exchange(sink ? sink : &gStderrSink); }

MessageAnswer ShowMessage(const std::string& text, MessageKind kind, MessageButtons buttons,
                          const std::string& caption) {
  return gSink.load()->Show(text, caption, kind, buttons);
}

}  // namespace ff::win
