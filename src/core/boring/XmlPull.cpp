#include "boring/XmlPull.h"

#include <libxml/parser.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "ff/Codec.h"

namespace xmlpull {

namespace {

// libxml2 reports parse errors through a global handler that prints to standard error; readers take the errors they
// need from their own reader's handler, so the global messages are dropped.
void IgnoreXmlError(void*, xmlErrorPtr) {}
void IgnoreXmlGenericError(void*, const char*, ...) {}

// Refuses every external DTD and entity: boring files name a DTD that is usually not beside them, and a document
// must never make the program open another file or a network address.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

int ReadPiece(void* context, char* buffer, int length) {
  auto* source = static_cast<PieceSource*>(context);
  const std::size_t n = std::min({source->rest.size(), static_cast<std::size_t>(length), source->piece});
  std::memcpy(buffer, source->rest.data(), n);
  source->rest.remove_prefix(n);
  return static_cast<int>(n);
}

struct ReaderDeleter {
  void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

// Each thread keeps one reader and its name dictionary between documents (xmlReaderNewMemory or xmlReaderNewIO set it
// up for the next one); it is made afresh every so many documents so that the dictionary does not grow without
// bound, and after a parse error.
constexpr int kReaderUses = 16;
struct CachedReader {
  std::unique_ptr<xmlTextReader, ReaderDeleter> reader;
  int uses = 0;
  std::uint64_t id = 0;  // tells this reader's dictionary from every other one
};
std::atomic<std::uint64_t> nextReaderId{1};
thread_local CachedReader cached;

// A source without a piece size is handed over whole, as memory the reader reads in place.
xmlTextReaderPtr ReaderFor(PieceSource& source, const char* forcedEncoding, int options, bool reuse) {
  const bool whole = source.piece == 0;
  const auto size = static_cast<int>(std::min<std::size_t>(source.rest.size(), INT_MAX));
  if (reuse && cached.reader && cached.uses < kReaderUses) {
    const int setup =
        whole ? xmlReaderNewMemory(cached.reader.get(), source.rest.data(), size, nullptr, forcedEncoding, options)
              : xmlReaderNewIO(cached.reader.get(), ReadPiece, nullptr, &source, nullptr, forcedEncoding, options);
    if (setup == 0) {
      ++cached.uses;
      return cached.reader.get();
    }
  }
  cached.reader.reset(whole ? xmlReaderForMemory(source.rest.data(), size, nullptr, forcedEncoding, options)
                            : xmlReaderForIO(ReadPiece, nullptr, &source, nullptr, forcedEncoding, options));
  cached.uses = 1;
  cached.id = nextReaderId++;
  return cached.reader.get();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The encoding named in the XML declaration at the start of the bytes, lower case; empty when none is declared or
// the document starts with a UTF-16 or UTF-8 byte order mark.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF")) return {};
  if (!bytes.starts_with("<?xml")) return {};
  const auto end = bytes.find("?>");
  if (end == std::string_view::npos || end > 512) return {};
  const std::string_view decl = bytes.substr(0, end);
  const auto key = decl.find("encoding");
  if (key == std::string_view::npos) return {};
  std::size_t i = key + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const auto close = decl.find(quote, i);
  if (close == std::string_view::npos) return {};
  return Lower(decl.substr(i, close - i));
}

bool IsShiftJisName(const std::string& enc) {
  return enc == "shift_jis" || enc == "shift-jis" || enc == "sjis" || enc == "x-sjis" || enc == "ms_kanji" ||
         enc == "windows-31j" || enc == "cp932" || enc == "ms932";
}


}  // namespace

Prepared Prepare(std::string_view bytes) {
  // Shift_JIS is read as code page 932, its superset. A file that declares it but whose bytes are valid UTF-8 is
  // read as UTF-8; otherwise the bytes are converted here.
  Prepared p;
  p.bytes = bytes;
  p.options = XML_PARSE_NONET | XML_PARSE_COMPACT;
  if (IsShiftJisName(DeclaredEncoding(bytes))) {
    if (!ff::IsValidUtf8(bytes)) {
      p.converted = ff::Cp932ToUtf8(bytes);
      p.bytes = p.converted;
    }
    p.forcedEncoding = "UTF-8";
    p.options |= XML_PARSE_IGNORE_ENC;
  }
  const bool bom = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
  const std::string declared = DeclaredEncoding(bytes);
  p.reuseReader = p.forcedEncoding != nullptr || (!bom && (declared.empty() || declared == "utf-8"));
  return p;
}

void InstallParserGuards() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

xmlTextReaderPtr ThreadReader(PieceSource& source, const Prepared& prepared) {
  xmlSetStructuredErrorFunc(nullptr, IgnoreXmlError);
  xmlSetGenericErrorFunc(nullptr, IgnoreXmlGenericError);
  return ReaderFor(source, prepared.forcedEncoding, prepared.options, prepared.reuseReader);
}

std::uint64_t ThreadReaderId() { return cached.id; }

void DropThreadReader() { cached.reader.reset(); }

const char* WithoutPrefix(const xmlChar* name) {
  const char* text = reinterpret_cast<const char*>(name);
  const char* colon = std::strrchr(text, ':');
  return colon ? colon + 1 : text;
}

}  // namespace xmlpull
