// Reads a model file into a LoadedModel: the file version, then the top-level sections until the end marker.
#pragma once

#include <cstdint>
#include <string>

#include "model/Model.h"
#include "reader/ByteReader.h"

namespace dvl {

/// Versions are date-like (yyyymmddhh). A file is readable when its version, as an unsigned 32-bit value, lies
/// strictly between these two.
inline constexpr std::uint32_t kTooOldVersion = 2012022310;
inline constexpr std::uint32_t kTooNewVersion = 2024040311;

enum class LoadCode { Ok, CannotOpen, TooOld, TooNew, Malformed, OutOfMemory };

struct LoadResult {
  LoadCode code = LoadCode::Ok;
  std::string cause;  ///< for Malformed and OutOfMemory: what went wrong
};

/// Reads the opened file into model (which should be new and empty). On failure what was read stays in model.
/// compressed is the process-wide compression flag: a "Compress" section sets it.
LoadResult ReadModelFile(FileSource& file, model::LoadedModel& model, bool& compressed);

namespace detail {
// The parts of the file, for the tests.
void ReadArea(ByteReader& in, std::int32_t dataVersion, model::LoadedModel& model);
void ReadSurfaceList(ByteReader& in, std::int32_t dataVersion, model::SurfaceCase& target);
void ReadSurfaceRecord(ByteReader& in, model::StratumSurface& surface, std::int32_t version);
void ReadMesh(ByteReader& in, model::SurfaceMesh& mesh, std::int32_t version);
}  // namespace detail

}  // namespace dvl
