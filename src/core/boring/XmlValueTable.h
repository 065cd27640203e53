// CXmlValueTable: collects the text of the XML elements whose local names it was given, in one pass of a pull
// parser. Single names keep one value (the last found); list names keep every value in document order.
//
// The reader honours the declared encoding (UTF-8, UTF-16, EUC-JP, and Shift_JIS read as code page 932). Many real
// files declare Shift_JIS while their bytes are UTF-8; such a file is read as UTF-8. A document type declaration is
// accepted, but no external DTD or entity is ever loaded, from disk or network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boring/XmlPull.h"

namespace xmlpull {
struct Prepared;
}

class CXmlValueTable {
 public:
  static constexpr std::size_t kMaxListNames = 20;

  /// Registers a name whose one value is wanted.
  void AddSingleName(const std::string& name);
  /// Registers a name whose every value is wanted; the 21st and later names are dropped.
  void AddListName(const std::string& name);
  /// Ties registered list names to a repeated group element: value i of each member then belongs to the i-th
  /// occurrence of the group, empty where that occurrence lacks the member or leaves it empty (a later value of a
  /// member in the same occurrence replaces the earlier one). Members must be registered list names.
  void AddListGroup(const std::string& group, const std::vector<std::string>& members);

  /// Ends every read at the end tag of the element with this local name (where the values wanted all lie).
  void StopAfterElement(const std::string& name) { stopAfter_ = name; }

  /// Parses the file and fills the values. False, with errorText set, when the file cannot be opened or parsing
  /// cannot start. A parse error in the middle of the document keeps the values found before it and returns true.
  bool ReadFile(const std::string& path);
  /// The same on a document already in memory.
  bool ReadMemory(std::string_view bytes);

  /// Value of a registered single name; empty when unregistered or not found.
  std::string GetSingle(const std::string& name) const;
  /// Number of values of a list name; 0 when unregistered.
  int GetListCount(const std::string& name) const;
  /// Value at index of a list name; empty when unregistered or out of range.
  std::string GetListItem(const std::string& name, int index) const;
  /// Mean of the non-empty values of a list name (each read as its leading number); missing when there is none.
  double GetListAverage(const std::string& name) const;

  const std::string& errorText() const { return errorText_; }

 private:
  enum class PullEnd { Done, ParseError, Failed };
  struct NameSlots {
    int single = -1;
    int list = -1;
    int group = -1;
  };
  NameSlots FindSlots(const unsigned char* name);  // a name of the reader's dictionary
  PullEnd Pull(const xmlpull::Prepared& prepared, std::size_t piece);
  void Reset();
  const std::vector<std::string>* FindList(const std::string& name) const;

  std::vector<std::string> singleNames_;
  std::vector<std::string> singleValues_;
  std::vector<std::string> listNames_;
  std::vector<std::vector<std::string>> listValues_;
  std::unordered_map<std::string, int> singleIndex_;
  std::unordered_map<std::string, int> listIndex_;
  std::string errorText_;

  struct ListGroup {
    std::vector<int> members;
    std::size_t count = 0;
  };
  void PadGroup(ListGroup& group);
  std::vector<ListGroup> groups_;
  std::unordered_map<std::string, int> groupIndex_;
  std::vector<int> listGroup_;  // group of each list, -1 for none
  std::string stopAfter_;
  xmlpull::NameCache<NameSlots> nameCache_;
};
