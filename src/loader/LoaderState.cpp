/*
 * Loads a model and answers height queries through one shared LoaderState, created by the first
 * call of State. LoadModel fills the model, Surface picks a surface of its current case by index,
 * and SurfaceHeight reuses the case's height index or rebuilds it first. ToWide stands apart and
 * uses none of that state.
 */
#include "LoaderState.h"

#include <algorithm>
#include <vector>

#include "Messages.h"
#include "model/HeightQuery.h"

namespace dvl {

LoaderState& State() {
  static LoaderState state;
  return state;
}

LoadResult LoadModel(const wchar_t* path, bool showMessages) {
  LoaderState& state = State();
  const std::unique_ptr<FileSource> file = FileSource::Open(path);
  if (!file) return {LoadCode::CannotOpen, "the file cannot be opened"};

  // Resetting first frees the old model before the new one is created, so the two are never in
  // memory together. Pointers obtained from Surface are invalid from here on.
  state.model.reset();
  state.model = std::make_unique<model::LoadedModel>();
  // Each file starts uncompressed: a file without a "Compress" section must not inherit the flag of the file
  // loaded before it.
  state.compressed = false;
  LoadResult result = ReadModelFile(*file, *state.model, state.compressed);
  if (showMessages && result.code == LoadCode::TooOld) ShowMessage(L"Dorvaneのファイルが古すぎて読み込めません");
  if (showMessages && result.code == LoadCode::TooNew) ShowMessage(L"Dorvaneのファイルが新しすぎて読み込めません");
  return result;
}

model::StratumSurface* Surface(int surfaceIndex) {
  LoaderState& state = State();
  if (!state.model || surfaceIndex < 0) return nullptr;
  auto& surfaces = state.model->CurrentCase().surfaces;
  if (static_cast<std::size_t>(surfaceIndex) >= surfaces.size()) return nullptr;
  return &surfaces[static_cast<std::size_t>(surfaceIndex)];
}

double SurfaceHeight(int surfaceIndex, double x, double y) {
  LoaderState& state = State();
  const model::StratumSurface* surface = Surface(surfaceIndex);
  if (!surface) return kNoValue;
  model::SurfaceCase& current = state.model->CurrentCase();
  // Both tests are needed: lastBuiltSurface starts at 0, so a first query for surface 0 matches
  // the number although no index has been built yet.
  if (!current.queryIndex || surfaceIndex != state.lastBuiltSurface) {
    state.lastBuiltSurface = surfaceIndex;
    ++state.indexBuilds;
    BuildHeightIndex(current, surface->meshes[0]);
  }
  return HeightAt(*current.queryIndex, x, y);
}

std::unique_ptr<wchar_t[]> ToWide(const std::u16string& text) {
  std::vector<wchar_t> out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Where wchar_t has 16 bits this branch drops out and the UTF-16 units are copied unchanged,
    // surrogates included.
    if constexpr (sizeof(wchar_t) >= 4) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        // Each half of the pair carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  out.push_back(L'\0');
  auto buffer = std::make_unique<wchar_t[]>(out.size());
  std::copy(out.begin(), out.end(), buffer.get());
  return buffer;
}

}  // namespace dvl
