#include "boring/XmlValueTable.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "ff/Codec.h"
#include "ff/File.h"
#include "ff/Missing.h"
#include "ff/Text.h"

namespace {

// libxml2 reports parse errors through a global handler that prints to standard error; files with errors are
// normal here (the values before the error are kept), so the messages are dropped.
void IgnoreXmlError(void*, xmlErrorPtr) {}
void IgnoreXmlGenericError(void*, const char*, ...) {}

// Refuses every external DTD and entity: boring files name a DTD that is usually not beside them, and a document
// must never make the program open another file or a network address.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InstallParserGuards() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

// The document is handed to the reader in pieces. The reader parses ahead of the nodes it returns, and a parse
// error discards whatever it had parsed but not yet returned. A document is read in large pieces first (fast); when
// that read ends in a parse error it is read again in small pieces, which keeps the loss to the last few nodes
// before the error.
struct PieceSource {
  std::string_view rest;
  std::size_t piece;
};
constexpr std::size_t kFastPiece = 4096;
constexpr std::size_t kCarefulPiece = 64;

int ReadPiece(void* context, char* buffer, int length) {
  auto* source = static_cast<PieceSource*>(context);
  const std::size_t n = std::min({source->rest.size(), static_cast<std::size_t>(length), source->piece});
  std::memcpy(buffer, source->rest.data(), n);
  source->rest.remove_prefix(n);
  return static_cast<int>(n);
}

// The local name without a namespace prefix, also when the prefix was never declared.
const char* WithoutPrefix(const xmlChar* name) {
  const char* text = reinterpret_cast<const char*>(name);
  const char* colon = std::strrchr(text, ':');
  return colon ? colon + 1 : text;
}

// The registered slots of a name. The reader interns names in its dictionary, so each distinct name pointer is
// looked up by text once and by pointer afterwards.
struct NameSlots {
  int single = -1;
  int list = -1;
  int group = -1;
};

class NameLookup {
 public:
  NameLookup(const std::unordered_map<std::string, int>& singles, const std::unordered_map<std::string, int>& lists,
             const std::unordered_map<std::string, int>& groups)
      : singles_(singles), lists_(lists), groups_(groups) {}
  const NameSlots& Find(const xmlChar* name) {
    const auto cached = cache_.find(name);
    if (cached != cache_.end()) return cached->second;
    key_.assign(WithoutPrefix(name));
    NameSlots slots;
    if (const auto s = singles_.find(key_); s != singles_.end()) slots.single = s->second;
    if (const auto l = lists_.find(key_); l != lists_.end()) slots.list = l->second;
    if (const auto g = groups_.find(key_); g != groups_.end()) slots.group = g->second;
    return cache_.emplace(name, slots).first->second;
  }

 private:
  const std::unordered_map<std::string, int>& singles_;
  const std::unordered_map<std::string, int>& lists_;
  const std::unordered_map<std::string, int>& groups_;
  std::unordered_map<const xmlChar*, NameSlots> cache_;
  std::string key_;
};

struct ReaderDeleter {
  void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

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

void CXmlValueTable::AddSingleName(const std::string& name) {
  singleIndex_.emplace(name, static_cast<int>(singleNames_.size()));
  singleNames_.push_back(name);
  singleValues_.emplace_back();
}

void CXmlValueTable::AddListName(const std::string& name) {
  if (listNames_.size() >= kMaxListNames) return;
  listIndex_.emplace(name, static_cast<int>(listNames_.size()));
  listNames_.push_back(name);
  listValues_.emplace_back();
  listGroup_.push_back(-1);
}

void CXmlValueTable::AddListGroup(const std::string& group, const std::vector<std::string>& members) {
  const int id = static_cast<int>(groups_.size());
  ListGroup g;
  for (const auto& m : members) {
    const auto it = listIndex_.find(m);
    if (it == listIndex_.end()) continue;
    g.members.push_back(it->second);
    listGroup_[static_cast<std::size_t>(it->second)] = id;
  }
  groups_.push_back(std::move(g));
  groupIndex_.emplace(group, id);
}

void CXmlValueTable::PadGroup(ListGroup& group) {
  for (int m : group.members) {
    auto& list = listValues_[static_cast<std::size_t>(m)];
    if (list.size() < group.count) list.resize(group.count);
  }
}

void CXmlValueTable::Reset() {
  for (auto& v : singleValues_) v.clear();
  for (auto& l : listValues_) l.clear();
  for (auto& g : groups_) g.count = 0;
  errorText_.clear();
}

bool CXmlValueTable::ReadFile(const std::string& path) {
  Reset();
  if (singleNames_.empty() && listNames_.empty()) return true;
  const auto bytes = ff::ReadFileBytes(path);
  if (!bytes) {
    errorText_ = "SHCreateStreamOnFile 失敗";
    return false;
  }
  return ReadMemory(*bytes);
}

bool CXmlValueTable::ReadMemory(std::string_view bytes) {
  Reset();
  if (singleNames_.empty() && listNames_.empty()) return true;

  // Shift_JIS is read as code page 932, its superset. A file that declares it but whose bytes are valid UTF-8 is
  // read as UTF-8; otherwise the bytes are converted here, so the parser never sees the declaration's encoding.
  std::string converted;
  const char* forcedEncoding = nullptr;
  int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
  if (IsShiftJisName(DeclaredEncoding(bytes))) {
    if (!ff::IsValidUtf8(bytes)) {
      converted = ff::Cp932ToUtf8(bytes);
      bytes = converted;
    }
    forcedEncoding = "UTF-8";
    options |= XML_PARSE_IGNORE_ENC;
  }
  InstallParserGuards();
  PullEnd end = Pull(bytes, forcedEncoding, options, kFastPiece);
  if (end == PullEnd::ParseError) {
    Reset();
    end = Pull(bytes, forcedEncoding, options, kCarefulPiece);
  }
  return end != PullEnd::Failed;
}

CXmlValueTable::PullEnd CXmlValueTable::Pull(std::string_view bytes, const char* forcedEncoding, int options,
                                             std::size_t piece) {
  xmlSetStructuredErrorFunc(nullptr, IgnoreXmlError);
  xmlSetGenericErrorFunc(nullptr, IgnoreXmlGenericError);
  PieceSource source{bytes, piece};
  std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
      xmlReaderForIO(ReadPiece, nullptr, &source, nullptr, forcedEncoding, options));
  if (!reader) {
    errorText_ = "CreateXmlReader 失敗";
    return PullEnd::Failed;
  }
  xmlTextReaderSetStructuredErrorHandler(reader.get(), [](void*, xmlErrorPtr) {}, nullptr);

  const std::size_t wanted = singleNames_.size();
  const bool stopEarly = listNames_.empty();
  std::size_t found = 0;
  int pendingSingle = -1;
  int pendingList = -1;
  NameLookup lookup(singleIndex_, listIndex_, groupIndex_);
  int status = 0;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    if (type == XML_READER_TYPE_ELEMENT) {
      const xmlChar* local = xmlTextReaderConstLocalName(reader.get());
      if (!local) {
        errorText_ = "GetLocalName 失敗";
        return PullEnd::Failed;
      }
      const NameSlots& slots = lookup.Find(local);
      if (slots.group >= 0) {
        ListGroup& group = groups_[static_cast<std::size_t>(slots.group)];
        PadGroup(group);
        ++group.count;
      }
      pendingSingle = slots.single;
      pendingList = slots.list;
      if (pendingSingle < 0 && pendingList < 0 && !singleIndex_.empty() && xmlTextReaderHasAttributes(reader.get()) == 1) {
        // An attribute whose local name is a single name gives that value (the format version of the root).
        while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1) {
          const xmlChar* attr = xmlTextReaderConstLocalName(reader.get());
          if (!attr) continue;
          const int a = lookup.Find(attr).single;
          if (a < 0) continue;
          const xmlChar* value = xmlTextReaderConstValue(reader.get());
          singleValues_[static_cast<std::size_t>(a)] = value ? reinterpret_cast<const char*>(value) : "";
          ++found;
        }
        xmlTextReaderMoveToElement(reader.get());
      }
    } else if (type == XML_READER_TYPE_TEXT) {
      if (pendingSingle >= 0 || pendingList >= 0) {
        const xmlChar* value = xmlTextReaderConstValue(reader.get());
        if (!value) {
          errorText_ = "GetValue 失敗";
          return PullEnd::Failed;
        }
        const char* text = reinterpret_cast<const char*>(value);
        if (pendingSingle >= 0) {
          singleValues_[static_cast<std::size_t>(pendingSingle)] = text;
          pendingSingle = -1;
          ++found;
        } else {
          auto& list = listValues_[static_cast<std::size_t>(pendingList)];
          const int g = listGroup_[static_cast<std::size_t>(pendingList)];
          if (g < 0) {
            list.emplace_back(text);
          } else if (const std::size_t count = groups_[static_cast<std::size_t>(g)].count; count > 0) {
            list.resize(count);  // a member outside every occurrence of its group is dropped
            list.back() = text;
          }
          pendingList = -1;
        }
      }
    }
    if (stopEarly && found >= wanted) return PullEnd::Done;
  }
  for (auto& group : groups_) PadGroup(group);
  return status < 0 ? PullEnd::ParseError : PullEnd::Done;
}

std::string CXmlValueTable::GetSingle(const std::string& name) const {
  const auto it = singleIndex_.find(name);
  return it == singleIndex_.end() ? std::string() : singleValues_[static_cast<std::size_t>(it->second)];
}

const std::vector<std::string>* CXmlValueTable::FindList(const std::string& name) const {
  const auto it = listIndex_.find(name);
  return it == listIndex_.end() ? nullptr : &listValues_[static_cast<std::size_t>(it->second)];
}

int CXmlValueTable::GetListCount(const std::string& name) const {
  const auto* list = FindList(name);
  return list ? static_cast<int>(list->size()) : 0;
}

std::string CXmlValueTable::GetListItem(const std::string& name, int index) const {
  const auto* list = FindList(name);
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return {};
  return (*list)[static_cast<std::size_t>(index)];
}

double CXmlValueTable::GetListAverage(const std::string& name) const {
  const auto* list = FindList(name);
  if (!list) return ff::kMissing;
  double sum = 0;
  int count = 0;
  for (const auto& item : *list) {
    const std::string_view text = ff::Trim(item);
    if (text.empty()) continue;
    sum += ff::LeadingNumber(text);
    ++count;
  }
  return count == 0 ? ff::kMissing : sum / count;
}
