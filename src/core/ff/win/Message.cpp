/*
 * Passes each message to the current sink, which writes to standard error until SetMessageSink
 * installs another.
 */
#include "ff/win/Message.h"

#include <iostream>

namespace ff::win {

namespace {

class StderrSink : public IMessageSink {
 public:
  Answer Show(const std::string& text, const std::string& caption, Icon, Buttons buttons) override {
    std::cerr << caption << ": " << text << '\n';
    return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
  }
};

StderrSink gStderrSink;
IMessageSink* gSink = &gStderrSink;

}  // namespace

IMessageSink* SetMessageSink(IMessageSink* sink) {
  IMessageSink* previous = gSink;
  // Null restores the built-in sink, so gSink always points somewhere. An installed sink is not
  // owned and must outlive its use.
  gSink = sink ? sink : &gStderrSink;
  return previous;
}

Answer ShowMessage(const std::string& text, Icon icon, Buttons buttons, const std::string& caption) {
  return gSink->Show(text, caption, icon, buttons);
}

}  // namespace ff::win
