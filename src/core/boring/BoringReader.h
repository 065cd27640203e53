// The reader of boring exchange XML files (format 1.10 to 4.00): one pull over the document yields the boring
// record (CBoringXmlFile: what lists, sections and the export use) and the boring log (CBoringLog: what the log
// sheet shows), so the two can never disagree about a file.
//
// Each repeated group element of the format (標準貫入試験, 土質岩種区分, 岩石土区分, 工学的地質区分名現場土質名,
// 地質区分, 色調, 相対密度稠度, 観察記事, 孔内水位) becomes one entry whose children stay together: a child left out
// or empty leaves that entry's value missing and never moves a value to another entry.
//
// A document that is not well-formed is a failure, also when the fault lies after every value wanted: a file cut
// by an interrupted download or copy is told (Cut), not read as a shorter boring. Positions given in the old Tokyo
// datum (測地系 0) are moved to JGD2011; the file's own values are kept beside them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "boring/Boring.h"
#include "boring/BoringLog.h"

/// How a read of a boring exchange file ended.
enum class BoringReadStatus {
  Ok,
  CannotOpen,  ///< the file cannot be opened or read (or no path was given)
  Cut,         ///< the document ends before its root element is closed: a cut file
  Malformed,   ///< the document is not well-formed XML
  NotBoring,   ///< well-formed, but without a boring (header read: no position; log: nothing a log shows)
  DatumShift,  ///< a Tokyo-datum position that could not be converted (PROJ missing or the point outside Japan)
  Implausible, ///< a number outside the range it must lie in (Plausible.h): reason names the value
};

/// The outcome of a read: the status, where the fault lies, and a short reason.
struct BoringReadResult {
  BoringReadStatus status = BoringReadStatus::Ok;
  int line = 0;             ///< line of the fault, from 1; 0 when the failure has no place in the document
  int column = 0;           ///< column of the fault, from 1; 0 when unknown
  std::size_t offset = 0;   ///< bytes the parser had read when it stopped (in the UTF-8 text of a Shift_JIS file)
  std::string reason;       ///< the parser's message or what was missing, in English
  std::string userReason;   ///< for Implausible: the value and its range, in Japanese

  bool ok() const { return status == BoringReadStatus::Ok; }
  explicit operator bool() const { return ok(); }
  /// For the command line and logs: "cut at line 12, column 5 (byte 3000): Premature end of data in tag ...".
  std::string Describe() const;
  /// For users: "ファイルが途中で切れています（12行目）。" and the like.
  std::string UserText() const;
};

/// The header read of the import and the map: name, position (in JGD2011), collar elevation, total length, format
/// version and path from the title block, the rest of the document only checked to its end. The serial number comes
/// from a file name of digits. NotBoring when the file gives no position at all. The record is cleared first and
/// stays cleared unless the read succeeds.
BoringReadResult ReadBoringHeader(const std::string& path, CBoringXmlFile& record);

/// The full read: the record, the log, or both (either may be nullptr) from one pull. The log fails with NotBoring
/// when the file holds nothing a log shows. Both are cleared first and stay cleared unless the read succeeds.
BoringReadResult ReadBoring(const std::string& path, CBoringXmlFile* record, CBoringLog* log);

/// The full read of the record's own file (xmlPath), into the record; CannotOpen at once when xmlPath is empty. A
/// record whose file cannot be read stays as it was.
BoringReadResult ReloadBoring(CBoringXmlFile& record);

/// The same reads on a document already in memory; path names the file (the record's xmlPath, the name's fallback).
BoringReadResult ReadBoringMemory(std::string_view bytes, const std::string& path, CBoringXmlFile* record,
                                  CBoringLog* log, bool headerOnly);
