// Messages to the user. Core code reports through this interface; the desktop program shows modal message boxes and
// tests record what would have been shown.
#pragma once

#include <string>

namespace ff::win {

/// The icon of a message box.
enum class MessageKind { Plain, Information, Exclamation, Question };

/// The buttons of a message box.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

/// The button the user pressed (Ok for a box with one button).
enum class MessageAnswer { Ok, Cancel, Yes, No };

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  /// Shows text (UTF-8) under caption and returns the button pressed. Implementations must be callable from any
  /// thread: a background fetch may report through it.
  virtual MessageAnswer Show(const std::string& text, const std::string& caption, MessageKind kind,
                             MessageButtons buttons = MessageButtons::Ok) = 0;
};

}  // namespace ff::win
