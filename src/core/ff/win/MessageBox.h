// The program's current message sink, for code that reports to the user from deep inside an operation (list files,
// section validation, project files). The desktop program installs a sink that opens message boxes; the default
// writes to standard error and answers Ok or Yes; tests install a recording sink.
#pragma once

#include <string>

#include "ff/win/Message.h"

namespace ff::win {

/// The program's title, also the caption of its message boxes.
inline constexpr const char* kAppTitle = "Brelt_3D 基本データ作成ツール";

/// Installs the sink used by ShowMessage (nullptr restores the default). Returns the previous one. Called from the
/// user-interface thread.
IMessageSink* SetMessageSink(IMessageSink* sink);

/// Shows a message through the current sink, captioned with the program's title unless a caption is given.
MessageAnswer ShowMessage(const std::string& text, MessageKind kind = MessageKind::Exclamation,
                          MessageButtons buttons = MessageButtons::Ok, const std::string& caption = kAppTitle);

}  // namespace ff::win
