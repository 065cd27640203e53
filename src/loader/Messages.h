// Where the library's messages go: one small replaceable sink.
//
// By default a message goes to the host's DvLoaderMessageSink when the host program defines one (see DvLoader.h),
// else to standard error (a message box on Windows). Tests replace the sink with SetMessageSink.
#pragma once

#include <string>

namespace dvl {

using MessageSink = void (*)(const wchar_t* text);

/// Shows one message (the text of a modal box with an OK button).
void ShowMessage(const wchar_t* text);

/// Replaces the sink; nullptr restores the default. Returns the previous sink (nullptr for the default).
MessageSink SetMessageSink(MessageSink sink);

/// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

/// Wide text as UTF-8 (UTF-32 or UTF-16 wchar_t, whichever the platform has); bad units become U+FFFD.
std::string WideToUtf8(const wchar_t* text);

/// Shows the message and ends the process: a broken invariant of the library's own bookkeeping.
[[noreturn]] void FatalError(const wchar_t* text);

}  // namespace dvl
