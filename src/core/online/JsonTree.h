// JSON text into a Boost property tree, with a bound on nesting.
//
// Boost's JSON reader descends once per level of nesting, so text nested a few hundred thousand levels deep (a
// hostile server's answer, a damaged settings file) would exhaust the stack. Text nested deeper than kMaxJsonDepth
// is refused as malformed before it reaches the reader; no file or answer of ours comes near that depth.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <string_view>

namespace online {

inline constexpr int kMaxJsonDepth = 64;

/// True when no array or object of the text (outside strings) is nested deeper than limit.
bool JsonNestingWithin(std::string_view text, int limit = kMaxJsonDepth);

/// Parses JSON text into tree; false (tree emptied) for malformed text or text nested deeper than kMaxJsonDepth.
bool ParseJsonTree(std::string_view text, boost::property_tree::ptree& tree);

}  // namespace online
