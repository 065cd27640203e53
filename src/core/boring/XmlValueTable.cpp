/*
 * Collects element text by pulling nodes from the calling thread's shared XML reader and routing
 * them by name. Registration gives a name an index into parallel vectors; FindSlots turns a node's
 * name into those indexes, and Pull carries them from a start tag to the text that follows it.
 * ReadMemory resets the values and runs Pull, a second time after a parse error. The getters then
 * serve the collected values until the next read clears them. Names must be registered before the
 * read, and list names before the group that ties them.
 */
#include "boring/XmlValueTable.h"

#include "boring/XmlPull.h"

#include <cstdint>

#include "ff/File.h"
#include "ff/Missing.h"
#include "ff/Text.h"

using xmlpull::WithoutPrefix;

namespace {
// The reader parses ahead of the nodes it returns, and a parse error discards whatever it had parsed but not yet
// returned. A document is handed to the reader whole first (fast); when that read ends in a parse error it is read
// again in small pieces, which keeps the loss to the last few nodes before the error.
constexpr std::size_t kFastPiece = 0;  // the whole document at once
constexpr std::size_t kCarefulPiece = 64;
}  // namespace


// The lambda runs on a cache miss and gets the name without its prefix. One name may fill several
// slots, and a slot left at -1 means the name has no such role. Unwanted names are cached too, as
// three times -1.
CXmlValueTable::NameSlots CXmlValueTable::FindSlots(const xmlChar* name) {
  return nameCache_.Find(name, [this](const char* localName) {
    const std::string key(localName);
    NameSlots slots;
    if (const auto s = singleIndex_.find(key); s != singleIndex_.end()) slots.single = s->second;
    if (const auto l = listIndex_.find(key); l != listIndex_.end()) slots.list = l->second;
    if (const auto g = groupIndex_.find(key); g != groupIndex_.end()) slots.group = g->second;
    return slots;
  });
}

void CXmlValueTable::AddSingleName(const std::string& name) {
  // A name met in an earlier document may be cached as unwanted. Without this the new registration
  // would go unnoticed while the thread keeps its reader.
  nameCache_.Clear();
  singleIndex_.emplace(name, static_cast<int>(singleNames_.size()));
  singleNames_.push_back(name);
  singleValues_.emplace_back();
}

void CXmlValueTable::AddListName(const std::string& name) {
  // Tested before anything is changed, so a dropped name gets no index and the getters treat it as
  // unregistered.
  if (listNames_.size() >= kMaxListNames) return;
  nameCache_.Clear();
  listIndex_.emplace(name, static_cast<int>(listNames_.size()));
  listNames_.push_back(name);
  listValues_.emplace_back();
  listGroup_.push_back(-1);
}

// Members are resolved to list indexes here, so a name not yet registered as a list is skipped and
// stays ungrouped.
void CXmlValueTable::AddListGroup(const std::string& group, const std::vector<std::string>& members) {
  nameCache_.Clear();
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

// Fills members that fell behind with empty strings: with count 3, a list of one value gets two
// empty ones. Longer lists are left as they are.
void CXmlValueTable::PadGroup(ListGroup& group) {
  for (int m : group.members) {
    auto& list = listValues_[static_cast<std::size_t>(m)];
    if (list.size() < group.count) list.resize(group.count);
  }
}

// Clears what a read produced but keeps names, indexes and group ties, so one table can serve many
// documents. The group counts must restart at 0, or the first values of the next document would
// land behind empty entries.
void CXmlValueTable::Reset() {
  for (auto& v : singleValues_) v.clear();
  for (auto& l : listValues_) l.clear();
  for (auto& g : groups_) g.count = 0;
  errorText_.clear();
}

bool CXmlValueTable::ReadFile(const std::string& path) {
  Reset();
  // With nothing registered the file is not even opened, so a path that does not exist also gives
  // true.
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

  // Holds the converted text or a view of the caller's bytes, so it must live through both pulls.
  // Each pull builds its own source from it and starts at the first byte.
  const xmlpull::Prepared prepared = xmlpull::Prepare(bytes);
  xmlpull::InstallParserGuards();
  PullEnd end = Pull(prepared, kFastPiece);
  if (end == PullEnd::ParseError) {
    // The second pass reads from the start again; values kept from the first would appear twice in
    // the lists.
    Reset();
    end = Pull(prepared, kCarefulPiece);
  }
  // A parse error in the second pass also counts as success, with the values found up to it.
  return end != PullEnd::Failed;
}

CXmlValueTable::PullEnd CXmlValueTable::Pull(const xmlpull::Prepared& prepared, std::size_t piece) {
  xmlpull::PieceSource source{prepared.bytes, piece};
  xmlTextReaderPtr reader = xmlpull::ThreadReader(source, prepared);
  if (!reader) {
    errorText_ = "CreateXmlReader 失敗";
    return PullEnd::Failed;
  }
  xmlTextReaderSetStructuredErrorHandler(reader, [](void*, xmlErrorPtr) {}, nullptr);

  const std::size_t wanted = singleNames_.size();
  // A list can gain values up to the end of the document, so the read may end early only when no
  // lists are registered.
  const bool stopEarly = listNames_.empty();
  std::size_t found = 0;
  int pendingSingle = -1;
  int pendingList = -1;
  int status = 0;
  while ((status = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_ELEMENT) {
      const xmlChar* local = xmlTextReaderConstLocalName(reader);
      if (!local) {
        errorText_ = "GetLocalName 失敗";
        xmlpull::DropThreadReader();
        return PullEnd::Failed;
      }
      const NameSlots slots = FindSlots(local);
      if (slots.group >= 0) {
        ListGroup& group = groups_[static_cast<std::size_t>(slots.group)];
        // Padding comes before the count goes up, which closes the previous occurrence. If
        // occurrence 1 lacked a member, its list grows to one empty entry here, and a value in
        // occurrence 2 lands at index 1.
        PadGroup(group);
        ++group.count;
      }
      // Each start tag replaces both slots, so text goes to the innermost element opened last. An
      // empty element adds nothing to an ungrouped list; lists whose indexes must match need a
      // group.
      pendingSingle = slots.single;
      pendingList = slots.list;
      if (pendingSingle < 0 && pendingList < 0 && !singleIndex_.empty() && xmlTextReaderHasAttributes(reader) == 1) {
        // An attribute whose local name is a single name gives that value (the format version of the root).
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
          const xmlChar* attr = xmlTextReaderConstLocalName(reader);
          if (!attr) continue;
          const int a = FindSlots(attr).single;
          if (a < 0) continue;
          const xmlChar* value = xmlTextReaderConstValue(reader);
          singleValues_[static_cast<std::size_t>(a)] = value ? reinterpret_cast<const char*>(value) : "";
          ++found;
        }
        xmlTextReaderMoveToElement(reader);
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      // An element written as <x/> yields no end node in libxml2, so it does not stop the read.
      if (!stopAfter_.empty()) {
        const xmlChar* local = xmlTextReaderConstLocalName(reader);
        if (local && stopAfter_ == WithoutPrefix(local)) {
          for (auto& group : groups_) PadGroup(group);
          return PullEnd::Done;
        }
      }
    } else if (type == XML_READER_TYPE_TEXT) {
      // Blank text and CDATA sections come as other node types and fill no value.
      if (pendingSingle >= 0 || pendingList >= 0) {
        const xmlChar* value = xmlTextReaderConstValue(reader);
        if (!value) {
          errorText_ = "GetValue 失敗";
          xmlpull::DropThreadReader();
          return PullEnd::Failed;
        }
        const char* text = reinterpret_cast<const char*>(value);
        // A name registered both as single and as list feeds the single value.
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
            // With count 3 and one value so far, the list grows to three: index 1 stays empty and
            // the text goes to index 2.
            list.resize(count);  // a member outside every occurrence of its group is dropped
            list.back() = text;
          }
          pendingList = -1;
        }
      }
    }
    if (stopEarly && found >= wanted) return PullEnd::Done;
  }
  // Closes the last occurrence, also after a parse error, so members reach their group's count.
  for (auto& group : groups_) PadGroup(group);
  if (status < 0) {
    // A reader that met a parse error is not set up again: the next document gets a fresh one.
    xmlpull::DropThreadReader();
    return PullEnd::ParseError;
  }
  return PullEnd::Done;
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

// Blank items, such as those added by padding, count neither in the sum nor in the divisor: "1.5",
// "" and "2.5" give 4.0 / 2 = 2.0.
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
