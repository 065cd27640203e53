// A small streaming JSON writer for the tools' output: two-space indentation, missing values as null.
#pragma once

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ff/Missing.h"

namespace dvbtool {

// Writes JSON straight to a stream as the calls come in, keeping nothing but a stack of open
// containers. Every value and opening bracket first passes through Key, which places the comma,
// line break, indentation and name, so callers never deal with separators. Begin and End calls
// must pair up, and Finish comes last.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject(std::string_view key = {}) { Open(key, '{'); }
  void EndObject() { Close('}'); }
  void BeginArray(std::string_view key = {}) { Open(key, '['); }
  void EndArray() { Close(']'); }

  void String(std::string_view key, std::string_view value) {
    Key(key);
    Quoted(value);
  }
  /// The missing marker writes null.
  void Number(std::string_view key, double value) {
    Key(key);
    if (ff::IsMissing(value)) {
      out_ << "null";
    } else {
      char buffer[32];
      // to_chars gives the shortest digits that read back as the same double, whatever the locale;
      // 32 characters are enough for any of them.
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
      out_ << std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer));
    }
  }
  /// The missing integer marker writes null.
  void Int(std::string_view key, std::int64_t value) {
    Key(key);
    if (value == ff::kMissingInt) {
      out_ << "null";
    } else {
      out_ << value;
    }
  }
  void Bool(std::string_view key, bool value) {
    Key(key);
    out_ << (value ? "true" : "false");
  }
  void Null(std::string_view key) {
    Key(key);
    out_ << "null";
  }
  /// Ends the document with a newline.
  void Finish() { out_ << '\n'; }

 private:
  void Open(std::string_view key, char bracket) {
    Key(key);
    out_ << bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = first_.back();
    // Popped before the line break, so the bracket lines up with the line that opened the
    // container. An empty container skips the break and comes out as {} or [].
    first_.pop_back();
    if (!empty) Newline();
    out_ << bracket;
  }
  void Key(std::string_view key) {
    // At the top level no container is open, so the document starts without a comma or blank line.
    if (!first_.empty()) {
      if (!first_.back()) out_ << ',';
      first_.back() = false;
      Newline();
    }
    // Array elements pass an empty key and get no name.
    if (!key.empty()) {
      Quoted(key);
      out_ << ": ";
    }
  }
  void Newline() {
    out_ << '\n';
    for (std::size_t i = 0; i < first_.size(); ++i) out_ << "  ";
  }
  void Quoted(std::string_view s) {
    out_ << '"';
    for (char c : s) {
      // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
      // characters below; unsigned, they are copied unchanged.
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (c == '\n') {
        out_ << "\\n";
      } else if (c == '\r') {
        out_ << "\\r";
      } else if (c == '\t') {
        out_ << "\\t";
      } else if (u < 0x20) {
        static const char* hex = "0123456789abcdef";
        out_ << "\\u00" << hex[u >> 4] << hex[u & 15];
      } else {
        out_ << c;
      }
    }
    out_ << '"';
  }

  std::ostream& out_;
  // One entry per open container, innermost last; true until its first member is written.
  std::vector<bool> first_;
};

}  // namespace dvbtool
