// The set-up of libxml2's pull reader that every reader of outside XML here shares: external entities refused,
// error messages kept off standard error, Shift_JIS read as code page 932 (and files that declare it over UTF-8
// bytes read as UTF-8), and one reader per thread reused between documents.
#pragma once

#include <libxml/xmlreader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

/// What each element or attribute name means to a reader, cached by the name's address. The thread's reader interns
/// names in its dictionary, so a name is looked up by text once and by address afterwards, also across documents
/// while the reader keeps its dictionary (the cache is emptied when another reader is in use). A hit is confirmed by
/// the text as well, so an address that a new dictionary gave to another name is never taken for the old one.
template <class Slot>
class NameCache {
 public:
  /// The slot of a name of the thread reader's dictionary; lookup(localName) gives it on a miss.
  template <class Lookup>
  Slot Find(const xmlChar* name, Lookup&& lookup) {
    if (reader_ != ThreadReaderId() || entries_.empty()) {
      entries_.assign(kSize, Cached{});
      reader_ = ThreadReaderId();
    }
    Cached& e = entries_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % kSize];
    const char* text = reinterpret_cast<const char*>(name);
    if (e.name == name && e.text == text) return e.slot;
    e.name = name;
    e.text = text;
    e.slot = lookup(WithoutPrefix(name));
    return e.slot;
  }
  /// Forgets every name (the meanings changed).
  void Clear() { entries_.clear(); }

 private:
  static constexpr std::size_t kSize = 1024;  ///< direct-mapped by the name's address
  struct Cached {
    const xmlChar* name = nullptr;
    std::string text;
    Slot slot{};
  };
  std::vector<Cached> entries_;
  std::uint64_t reader_ = 0;  ///< the reader whose dictionary the cached addresses belong to
};

}  // namespace xmlpull
