// The bare libxml2 pull loop that the reads of boring files are measured against: each file read from disk, UTF-8
// or code page 932 picked by byte validity, every node pulled and nothing kept.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <string>
#include <vector>

#include "ff/Codec.h"
#include "ff/File.h"

namespace dvbench {

/// Pulls every node of every file; returns the number of nodes.
inline long BarePull(const std::vector<std::string>& files) {
  xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
  long nodes = 0;
  for (const auto& f : files) {
    const auto bytes = ff::ReadFileBytes(f);
    if (!bytes) continue;
    const char* encoding = ff::IsValidUtf8(*bytes) ? "UTF-8" : "CP932";
    // The chosen encoding holds for the whole document, whatever its declaration says.
    xmlTextReaderPtr r = xmlReaderForMemory(bytes->data(), static_cast<int>(bytes->size()), nullptr, encoding,
                                            XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_IGNORE_ENC);
    if (!r) continue;
    while (xmlTextReaderRead(r) == 1) ++nodes;
    xmlFreeTextReader(r);
  }
  return nodes;
}

}  // namespace dvbench
