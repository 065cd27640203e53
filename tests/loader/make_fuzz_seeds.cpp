// Writes the seed files of the loader's fuzz target (fuzz/seeds/fuzz_loader) into a folder: small models of the
// main version branches, compressed and not.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>

#include "ModelWriter.h"

using namespace dvtest::model;

namespace {

void Save(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
  // Binary mode keeps newline bytes as they are, and the temporary stream closes the file at the
  // end of the statement.
  std::ofstream(folder / (name + ".dvm"), std::ios::binary) << bytes;
}

// Fills the optional parts whatever the versions; SurfaceRecord drops those that a layout has no
// place for. With vc = 2 that includes the name and both meshes.
Surface Rich(std::int32_t va, std::int32_t vb, std::int32_t vc) {
  Surface s;
  s.va = va;
  s.vb = vb;
  s.vc = vc;
  s.name = "surface";
  s.meshes[0].triangles = GridMesh(3, 2, 1.0, 1, true);
  s.meshes[2].triangles = GridMesh(1, 1, 2.0, 2, false);
  s.positionPoints = {{0, 1, 0, "", {0.5, 0.5, 1}}, {1, 0, 0, "N30E 10", {1, 1, 1}}};
  s.slopePoints = {{1, 0, 0, "WE", {1, 0, 0}, 90, 0}};
  s.segments = {{{0, 0, 0}, {1, 1, 1}}};
  s.imageFixer = ImageFixer{{{1, 2, 0}}, {{3, 4, 0}}, 1};
  s.triangulationFixer = va % 2 == 0;
  s.a14Detail = true;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dvloader_fuzz_seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int n = 0;
  for (bool compressed : {false, true}) {
    for (std::int32_t version : {2012030100, 2016010100}) {
      // Two compression settings, two file versions and three surface layouts give twelve models,
      // model-0 to model-11.
      for (auto [va, vb, vc] : {std::tuple{2022112217, 2016010410, 2012123116}, std::tuple{2009061714, 2, 2012041600},
                                std::tuple{7, 3, 2}}) {
        Model m;
        m.version = version;
        // 2012030100 lies below 2012050423 and so gives old lists and area records; 2016010100
        // gives keyed ones.
        m.legacyListVersion = version;
        m.compressForm = version < 2012050720 ? Model::CompressForm::Plain : Model::CompressForm::Header;
        m.compressed = compressed;
        m.area = Area{2009111009, {1, 2, 3, 4, 5, 6}, true};
        // The middle case has no surfaces, which puts a list with count 0 between two filled ones.
        m.cases = {{Rich(va, vb, vc), Rich(2022112217, 2016010410, 2012123116)}, {}, {Rich(va, vb, vc)}};
        m.unknownSections = n % 2 == 0;
        Save(folder, "model-" + std::to_string(n++), WriteModel(m));
      }
    }
  }
  // The smallest file: four bytes of version and the closing zero byte.
  Save(folder, "empty", Bytes().I32(2015010100).U8(0).str());
  // n counts the models, and the 1 added is the empty file, 13 in total.
  std::cout << n + 1 << " seed files in " << folder.string() << "\n";
  return 0;
}
