/*
 * Delivers the library's messages and converts wide text to UTF-8. ShowMessage takes the first
 * sink it finds: the one in g_sink, then the host's, then the platform default. FatalError goes
 * the same way before it aborts. Outside Windows the default sink prints through WideToUtf8, which
 * decodes the text and leaves the encoding to AppendUtf8.
 */
#include "Messages.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dvl {
namespace {

MessageSink g_sink = nullptr;

// The host's own sink, looked up by name in the program so that the library exports nothing beyond its ten
// functions.
MessageSink HostSink() {
#if defined(_WIN32)
  FARPROC p = ::GetProcAddress(::GetModuleHandleW(nullptr), "DvLoaderMessageSink");
  return reinterpret_cast<MessageSink>(reinterpret_cast<void*>(p));
#else
  // RTLD_DEFAULT searches the global symbol scope; a null result means that the host defines no
  // sink, and ShowMessage falls through to DefaultSink.
  void* p = ::dlsym(RTLD_DEFAULT, "DvLoaderMessageSink");
  return reinterpret_cast<MessageSink>(p);
#endif
}

void DefaultSink(const wchar_t* text) {
#if defined(_WIN32)
  ::MessageBoxW(nullptr, text, L"DvLoader", MB_OK);
#else
  std::fprintf(stderr, "DvLoader: %s\n", WideToUtf8(text).c_str());
  std::fflush(stderr);
#endif
}

}  // namespace

// The lead byte tells the length and each later byte carries six bits: U+00E9 gives C3 A9. The
// code point is not checked here, so callers must pass a valid one.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void ShowMessage(const wchar_t* text) {
  if (g_sink) {
    g_sink(text);
  } else if (MessageSink host = HostSink()) {
    host(text);
  } else {
    DefaultSink(text);
  }
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink previous = g_sink;
  g_sink = sink;
  return previous;
}

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    auto c = static_cast<char32_t>(*p);
    if constexpr (sizeof(wchar_t) == 2) {
      // Looking at p[1] stays inside the text: at the last unit it is the terminating zero, which
      // fails the range test.
      if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
        ++p;
      }
    }
    // Valid pairs are already combined, so a surrogate left here is a lone one. A negative 32-bit
    // wchar_t becomes a huge value in the cast and is replaced too.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

void FatalError(const wchar_t* text) {
  ShowMessage(text);
  std::abort();
}

}  // namespace dvl
