// Messages to the user. Core code shows its messages and asks its questions through the current message sink; the
// desktop program installs one that opens message boxes, tests install one that records and answers.
#pragma once

#include <string>

namespace ff::win {

/// The program's title, also the caption of its message boxes.
inline constexpr const char* kAppTitle = "Brelt_3D 基本データ作成ツール";

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  /// Shows text (UTF-8) with a caption, an icon and buttons; returns the button pressed.
  virtual Answer Show(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) = 0;
};

/// Installs the sink used by ShowMessage (nullptr restores the default, which writes to standard error and
/// answers Ok or Yes). Returns the previous one. Messages are shown from the user-interface thread only.
IMessageSink* SetMessageSink(IMessageSink* sink);

/// Shows a message through the current sink, captioned with the program's title unless a caption is given.
Answer ShowMessage(const std::string& text, Icon icon = Icon::Warning, Buttons buttons = Buttons::Ok,
                   const std::string& caption = kAppTitle);

}  // namespace ff::win
