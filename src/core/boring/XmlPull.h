// The set-up of libxml2's pull reader that every reader of outside XML here shares: external entities refused,
// error messages kept off standard error, Shift_JIS read as code page 932 (and files that declare it over UTF-8
// bytes read as UTF-8), and one reader per thread reused between documents.
#pragma once

#include <libxml/xmlreader.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace xmlpull {

/// The bytes the parser is to see and how: a declared Shift_JIS document is converted to UTF-8 here (unless its
/// bytes are UTF-8 already), so the parser never sees the declaration's encoding.
struct Prepared {
  std::string converted;        ///< the converted bytes, when a conversion was needed
  std::string_view bytes;       ///< what the parser reads (the input or converted)
  const char* forcedEncoding = nullptr;
  int options = 0;
  /// Whether a reader used before may be set up again for it: only for text read as UTF-8 (a reused reader does not
  /// detect a byte order mark or switch to another declared encoding reliably).
  bool reuseReader = false;
};
Prepared Prepare(std::string_view bytes);

/// Refuses external entities and DTDs for good (once per process).
void InstallParserGuards();

/// Pieces of a document handed to the reader: the whole document at once (piece 0) or at most piece bytes a call.
struct PieceSource {
  std::string_view rest;
  std::size_t piece = 0;
};

/// The calling thread's reader, set up for the source (nullptr when libxml2 cannot make one). The source must
/// outlive the pull.
xmlTextReaderPtr ThreadReader(PieceSource& source, const Prepared& prepared);
/// Identifies the thread reader's name dictionary: name pointers cached from one reader are valid while it stays.
std::uint64_t ThreadReaderId();
/// Drops the thread's reader (after a parse error, or an error of libxml2): the next document gets a fresh one.
void DropThreadReader();

/// The local name without a namespace prefix, also when the prefix was never declared.
const char* WithoutPrefix(const xmlChar* name);

}  // namespace xmlpull
