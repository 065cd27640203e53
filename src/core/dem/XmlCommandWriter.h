// XmlCommandWriter: builds an XML document as a list of commands (start an element, an element with text, end the
// current element) and writes it indented, declared and encoded as Shift_JIS (code page 932; a character the code
// page cannot hold is written as "?").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class XmlCommandWriter {
 public:
  enum Code { kStart = 1, kElement = 99, kEnd = 15 };
  struct Command {
    int code;
    std::string name;
    std::string value;
  };

  void StartElement(const std::string& name) { commands_.push_back({kStart, name, {}}); }
  /// An element with text; added only when the name or the value is not empty.
  void Element(const std::string& name, const std::string& value) {
    if (!name.empty() || !value.empty()) commands_.push_back({kElement, name, value});
  }
  void EndElement() { commands_.push_back({kEnd, {}, {}}); }
  bool empty() const { return commands_.empty(); }

  /// The document's bytes; false (with lastError) when the XML library refuses a step.
  bool Render(std::string& bytes);
  /// Writes the document to path, readable by the owner only when privateFile is set. An empty command list leaves
  /// the file untouched and returns true.
  bool Write(const std::filesystem::path& path, bool privateFile = false);

  const std::string& lastError() const { return lastError_; }

 private:
  std::vector<Command> commands_;
  std::string lastError_;
};
