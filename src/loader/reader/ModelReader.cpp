// The top level of a model file: version check, section list, compression flag, area record, surface cases and
// surface lists. Surface records are in SurfaceReader.cpp.
#include "reader/ModelReader.h"

#include <new>

#include "reader/ArchiveString.h"
#include "reader/Sections.h"

namespace dvl {
namespace {

constexpr std::int32_t kCompressHeaderVersion = 2012050720;  // "Compress" bodies may carry a header from here on
constexpr std::int32_t kKeyedVersion = 2012050423;           // area records and surface lists become keyed records
constexpr std::int32_t kAreaKey11Version = 2015031713;
constexpr std::int32_t kHeaderMarker = 0xABCD;

// "Compress", read in place from the file rather than through its size.
void ReadCompress(FileSource& file, std::int32_t fileVersion, bool& compressed) {
  std::int32_t c = file.I32();
  if (fileVersion >= kCompressHeaderVersion && c == kHeaderMarker) {
    file.I32();  // the header's version
    c = file.I32();
  }
  compressed = c != 0;
}

void ReadCase(ByteReader& in, std::int32_t version, ReadContext& context, model::SurfaceCase& target) {
  for (;;) {
    const std::uint64_t size = ReadSectionSize(in);
    if (size == 0) return;
    const std::u16string tag = ReadArchiveString(in);
    if (tag != u"DVT_TisoSurface") {
      SkipBodyFromMemory(in, static_cast<std::uint32_t>(size), context);
      continue;
    }
    Body body = ReadBodyFromMemory(in, static_cast<std::uint32_t>(size), context, version);
    detail::ReadSurfaceList(body.content, body.dataVersion, target);
    body.Finish();
  }
}

// Cases 0 and 1 are kept; later ones are read into a scratch case and dropped.
void ReadCases(ByteReader& in, std::int32_t version, ReadContext& context, model::LoadedModel& model) {
  const std::int32_t n = in.I32();
  for (std::int32_t i = 0; i < n; ++i) {
    if (i < 2) {
      ReadCase(in, version, context, model.cases[static_cast<std::size_t>(i)]);
    } else {
      model::SurfaceCase scratch;
      ReadCase(in, version, context, scratch);
    }
  }
}

}  // namespace

namespace detail {

void ReadArea(ByteReader& in, std::int32_t dataVersion, model::LoadedModel& model) {
  double field[7] = {0, model.range[0], model.range[1], model.range[3], model.range[2], model.range[4],
                     model.range[5]};
  if (dataVersion < kKeyedVersion) {
    const std::int32_t av = in.I32();
    RequireVersion(av, "area record version below 1");
    for (int i = 1; i <= 6; ++i) field[i] = in.F64();
    if (av > 2009091920) in.Skip(8);
    if (av > 2009111008) in.Skip(16);
    if (av >= 2) in.Skip(24);
  } else {
    const KeyedRecord record = ReadKeyedRecord(in);
    for (std::int32_t key = 1; key <= 6; ++key) {
      if (const ByteReader* f = record.Find(key)) field[key] = ByteReader(*f).F64();
    }
    // Keys 7 to 11 are read and dropped: a field too short for its value still makes the file malformed.
    for (std::int32_t key = 7; key <= 9; ++key) {
      if (const ByteReader* f = record.Find(key)) ByteReader(*f).F64();
    }
    if (const ByteReader* f = record.Find(10)) ByteReader(*f).P3();
    if (dataVersion > kAreaKey11Version) {
      if (const ByteReader* f = record.Find(11)) ByteReader(*f).F64();
    }
  }
  model.range = {field[1], field[2], field[4], field[3], field[5], field[6]};
}

void ReadSurfaceList(ByteReader& in, std::int32_t dataVersion, model::SurfaceCase& target) {
  auto readRecords = [&target](ByteReader& from, std::int64_t n, std::int32_t version) {
    // The list grows record by record: a count read from the file reserves nothing ahead of its records.
    target.surfaces.clear();
    for (std::int64_t i = 0; i < n; ++i) {
      target.surfaces.emplace_back();
      ReadSurfaceRecord(from, target.surfaces.back(), version);
    }
  };
  if (dataVersion < kKeyedVersion) {
    const std::int32_t lv = in.I32();
    RequireVersion(lv, "surface list version below 1");
    const std::int32_t n = in.I32();
    readRecords(in, n, lv);
  } else {
    const KeyedRecord record = ReadKeyedRecord(in);
    if (const ByteReader* f = record.Find(1)) {
      ByteReader field = *f;
      const std::int32_t n = ReadPackedCount(field);
      readRecords(field, n, dataVersion);
    }
  }
}

}  // namespace detail

LoadResult ReadModelFile(FileSource& file, model::LoadedModel& model, bool& compressed) {
  try {
    const std::int32_t version = file.I32();
    const auto unsignedVersion = static_cast<std::uint32_t>(version);
    if (unsignedVersion <= kTooOldVersion) return {LoadCode::TooOld, {}};
    if (unsignedVersion >= kTooNewVersion) return {LoadCode::TooNew, {}};

    ReadContext context;
    context.compressed = &compressed;
    context.inflateBudget = ReadContext::BudgetFor(file.Size());
    for (;;) {
      const std::uint64_t size = ReadSectionSize(file);
      if (size == 0) return {};
      const std::u16string tag = ReadArchiveString(file);
      if (tag == u"Compress") {
        ReadCompress(file, version, compressed);
        continue;
      }
      if (tag != u"DV_Area" && tag != u"DV_TisoTypeCase") {
        // Anything else ("Camera1", "TreeView", unknown tags) is read and dropped.
        SkipBodyFromFile(file, static_cast<std::uint32_t>(size), context);
        continue;
      }
      Body body = ReadBodyFromFile(file, static_cast<std::uint32_t>(size), context, version);
      if (tag == u"DV_Area") {
        detail::ReadArea(body.content, body.dataVersion, model);
      } else {
        ReadCases(body.content, body.dataVersion, context, model);
      }
      body.Finish();
    }
  } catch (const Malformed& e) {
    return {LoadCode::Malformed, e.what()};
  } catch (const std::bad_alloc&) {
    return {LoadCode::OutOfMemory, "out of memory"};
  } catch (const std::length_error&) {
    return {LoadCode::OutOfMemory, "too large for memory"};
  }
}

}  // namespace dvl
