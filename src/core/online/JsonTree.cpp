/*
 * Checks JSON text in one flat loop that keeps only a depth counter, then lets Boost's reader copy
 * and parse the text that passed.
 */
#include "online/JsonTree.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>
#include <string>

namespace online {

namespace pt = boost::property_tree;

bool JsonNestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    // Brackets in a string are plain text; an escaped quote does not end it.
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // Going below zero would let later opening brackets exceed the limit unnoticed.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

bool ParseJsonTree(std::string_view text, pt::ptree& tree) {
  tree.clear();
  if (!JsonNestingWithin(text)) return false;
  try {
    std::istringstream in{std::string(text)};
    pt::read_json(in, tree);
    return true;
  } catch (const pt::ptree_error&) {
    tree.clear();
    return false;
  }
}

}  // namespace online
