// The error raised by geometry and conversion routines for a violated precondition.
#pragma once

#include <stdexcept>
#include <string>

namespace ff {

class Err : public std::runtime_error {
 public:
  /// message: UTF-8 text naming the routine or the broken precondition.
  explicit Err(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ff
