/*
 * Replays the recorded commands through libxml2 into a memory buffer, converts the result to code
 * page 932 and stores it. Write calls Render first and touches the disk only when that succeeds. A
 * failing step leaves its reason in lastError_, which both methods clear at the start. The
 * commands are kept, so the same document can be produced again.
 */
#include "dem/XmlCommandWriter.h"

#include <fcntl.h>
#include <libxml/xmlwriter.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "ff/Codec.h"
#include "ff/File.h"

namespace {

struct BufferDeleter {
  void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
struct WriterDeleter {
  void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
};

// The pointer is borrowed from the string and is valid only while that string lives and stays
// unchanged.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Writes bytes to a file created with mode 0600 (also when it existed before).
bool WritePrivate(const std::filesystem::path& path, const std::string& bytes) {
  // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, and O_CLOEXEC keeps
  // the descriptor from programs started later.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only to a new file, so an existing one is restricted here,
  // before the first byte is written.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may accept fewer bytes than asked, so the loop goes on from the count done so far.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close comes first in the expression so that it runs even after a failed write; its own error
  // also fails the call.
  ok = (::close(fd) == 0) && ok;
  return ok;
}

}  // namespace

bool XmlCommandWriter::Render(std::string& bytes) {
  lastError_.clear();
  // The document is written as UTF-8 by the XML library, then declared Shift_JIS and encoded as code page 932,
  // a superset of Shift_JIS that also holds the characters Japanese Windows users type (①, ㈱, ～).
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  // Declared after the buffer and so destroyed before it, which matters because the writer still
  // refers to the buffer when it is freed.
  std::unique_ptr<xmlTextWriter, WriterDeleter> writer(buffer ? xmlNewTextWriterMemory(buffer.get(), 0) : nullptr);
  if (!writer) {
    lastError_ = "CreateXmlWriter 失敗";
    return false;
  }
  if (xmlTextWriterSetIndent(writer.get(), 1) < 0 || xmlTextWriterSetIndentString(writer.get(), X("  ")) < 0) {
    lastError_ = "SetProperty (Indent) 失敗";
    return false;
  }
  if (xmlTextWriterStartDocument(writer.get(), "1.0", nullptr, nullptr) < 0) {
    lastError_ = "WriteStartDocument 失敗";
    return false;
  }
  for (const auto& c : commands_) {
    switch (c.code) {
      case kStart:
        if (xmlTextWriterStartElement(writer.get(), X(c.name)) < 0) {
          lastError_ = "WriteStartElement 失敗";
          return false;
        }
        break;
      case kElement:
        if (xmlTextWriterWriteElement(writer.get(), X(c.name), X(c.value)) < 0) {
          lastError_ = "WriteElementString 失敗";
          return false;
        }
        break;
      case kEnd:
        // The "full" form writes a separate closing tag even for an element without content, as in
        // "<a></a>" instead of "<a/>".
        if (xmlTextWriterFullEndElement(writer.get()) < 0) {
          lastError_ = "WriteFullEndElement 失敗";
          return false;
        }
        break;
      default: break;
    }
  }
  if (xmlTextWriterEndDocument(writer.get()) < 0) {
    lastError_ = "WriteEndDocument 失敗";
    return false;
  }
  // Output may still wait inside the writer, so it must be flushed before the buffer is read
  // below.
  if (xmlTextWriterFlush(writer.get()) < 0) {
    lastError_ = "Flush 失敗";
    return false;
  }
  std::string utf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                   static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  const auto declarationEnd = utf8.find("?>");
  // Only the declaration is swapped, up to and including its "?>"; the text itself is still UTF-8
  // until the next line converts it.
  if (declarationEnd != std::string::npos) utf8.replace(0, declarationEnd + 2, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");
  bytes = ff::Utf8ToCp932(utf8);
  return true;
}

bool XmlCommandWriter::Write(const std::filesystem::path& path, bool privateFile) {
  lastError_.clear();
  if (commands_.empty()) return true;
  std::string bytes;
  if (!Render(bytes)) return false;
  // The private branch writes directly into the target file, so a failure midway can leave it
  // incomplete.
  const bool ok = privateFile ? WritePrivate(path, bytes) : ff::WriteFileAtomic(path, bytes);
  if (!ok) lastError_ = "SHCreateStreamOnFile 失敗";
  return ok;
}
