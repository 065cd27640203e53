// DvLoader.dll as Windows hosts see it, for x86 and x64: the DLL's export table holds exactly the decorated names of
// the ten functions and it imports only system DLLs; a Windows host program, run under Wine, finds the functions by
// those names and gets the same answers from the DLL as the Linux library gives for the same model files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostJobs.h"
#include "LoaderTestSupport.h"

namespace {

using namespace dvtest::model;
using dvtest::TempDir;
using dvtest::WriteBytes;
namespace fs = std::filesystem;

struct Arch {
  const char* name;
  const char* objdump;
  const char* dll;
  const char* host;
  const char* hostBoxes;
  const char* wine;
  std::vector<std::string> exports;
};

// The names a Windows compiler gives the declarations of DvLoader.h: __stdcall (G) on x86, the one x64 convention
// (A) with 64-bit pointers (E) on x64. The name function twice: with a const and a non-const result.
const Arch kArches[] = {
    {"x86", DV_OBJDUMP32, DV_DLL32, DV_HOST32, DV_HOST_BOXES32, DV_WINE32,
     {
         "?DV_LoadData@@YGHPB_WH@Z",
         "?DV_Release@@YGXXZ",
         "?DV_GetRange@@YGXAAN000@Z",
         "?DV_GetTisoSurfaceCount@@YGHXZ",
         "?DV_GetTisoSurfaceName@@YGPB_WH@Z",
         "?DV_GetTisoSurfaceName@@YGPA_WH@Z",
         "?DV_GetTisoSurfaceHeight@@YGNHNN@Z",
         "?DV_GetCPCount@@YGHH@Z",
         "?DV_GetCPXYZ@@YGXAAN00AAHHH@Z",
         "?DV_GetImagePositionCount_Old@@YGHH@Z",
         "?DV_GetImagePosition_Old@@YGXAAN000HH@Z",
     }},
    {"x64", DV_OBJDUMP64, DV_DLL64, DV_HOST64, DV_HOST_BOXES64, DV_WINE64,
     {
         "?DV_LoadData@@YAHPEB_WH@Z",
         "?DV_Release@@YAXXZ",
         "?DV_GetRange@@YAXAEAN000@Z",
         "?DV_GetTisoSurfaceCount@@YAHXZ",
         "?DV_GetTisoSurfaceName@@YAPEB_WH@Z",
         "?DV_GetTisoSurfaceName@@YAPEA_WH@Z",
         "?DV_GetTisoSurfaceHeight@@YANHNN@Z",
         "?DV_GetCPCount@@YAHH@Z",
         "?DV_GetCPXYZ@@YAXAEAN00AEAHHH@Z",
         "?DV_GetImagePositionCount_Old@@YAHH@Z",
         "?DV_GetImagePosition_Old@@YAXAEAN000HH@Z",
     }},
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command with its standard output in a file (a pipe would stay open as long as Wine's background
// processes live); returns the exit status and the output.
int Shell(const std::string& command, std::string& out) {
  const fs::path file = fs::temp_directory_path() / ("dvloader-windows-" + std::to_string(::getpid()) + ".out");
  const int status = std::system((command + " > " + Quote(file.string())).c_str());
  out = ReadText(file);
  fs::remove(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- Export tables ------------------------------------------------------------------------------------------------

void PrintTo(const Arch& arch, std::ostream* out) { *out << arch.name; }

class WindowsDll : public testing::TestWithParam<Arch> {};

TEST_P(WindowsDll, ExportsExactlyTheDecoratedNamesAndNeedsOnlySystemDlls) {
  const Arch& arch = GetParam();
  std::string dump;
  ASSERT_EQ(Shell(Quote(arch.objdump) + " -p " + Quote(arch.dll), dump), 0);
  std::vector<std::string> exported;
  std::set<std::string> imports;
  bool inNames = false;
  for (const std::string& line : Lines(dump)) {
    if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
      inNames = true;
    } else if (inNames && line.find(']') != std::string::npos) {
      exported.push_back(line.substr(line.find(']') + 2));
    } else {
      inNames = false;
    }
    if (const auto at = line.find("DLL Name: "); at != std::string::npos) {
      std::string name = line.substr(at + 10);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      imports.insert(name);
    }
  }
  std::vector<std::string> expected = arch.exports;
  std::sort(expected.begin(), expected.end());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, expected);
  // The compiler's runtime and zlib are linked in: a host needs nothing beside the DLL.
  EXPECT_EQ(imports, (std::set<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll"}));
}

// --- Answers under Wine -----------------------------------------------------------------------------------------

const Triangle kTri{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}};

// A surface of the block versions given, with a jittered grid mesh to ask heights of, Japanese names, control
// points of both kinds and image positions.
Surface Variant(int i, std::int32_t va, std::int32_t vb, std::int32_t vc) {
  Surface s;
  s.va = va;
  s.vb = vb;
  s.vc = vc;
  s.name = "地層" + std::to_string(i) + " 砂質土（上部）";
  s.meshes[0].triangles = GridMesh(6, 5, 2.5, static_cast<unsigned>(i + 1), true);
  s.meshes[1].triangles = {kTri};
  s.meshes[0].flag = 1;
  s.positionPoints = {{0, static_cast<std::uint8_t>(i), 2, "", {100.5 + i, 200.25, -10.125 * i}},
                      {0, 0xFF, 0, "", {1.0 / 3, 2e-9, 3e15}}};
  s.slopePoints = {{1, 0, 0, "N30E 45", {5, 6, 7}, 30, 45}};
  s.segments = {{{1, 1, 1}, {2, 2, 2}}};
  s.imageFixer = ImageFixer{{{1, 2, 0}, {3.25, 4, 0}}, {{10, 20, 0}, {30, 40.5, 0}}, 1};
  return s;
}

// The models of the test: every file layout and surface list form, every surface block version, compressed and not.
std::vector<std::string> Models() {
  const auto& blockA = kBlockAVersions;
  const auto& blockB = kBlockBVersions;
  const auto& blockC = kBlockCVersions;
  struct Layout {
    std::int32_t version;
    Model::CompressForm form;
    std::optional<std::int32_t> caseHeader, listHeader;
  } layouts[] = {
      {2012030100, Model::CompressForm::Plain, {}, {}},          // legacy lists and area records
      {2012040100, Model::CompressForm::Plain, {}, 2015010100},  // keyed lists by their header
      {2012050423, Model::CompressForm::Plain, {}, {}},          // keyed lists
      {2015031713, Model::CompressForm::Header, {}, {}},
      {2022010100, Model::CompressForm::Header, 2012030100, {}},  // legacy lists by the cases' header
      {2024040310, Model::CompressForm::Header, {}, {}},          // the newest version read
  };
  std::vector<std::string> files;
  int n = 0;
  for (const Layout& layout : layouts) {
    for (bool compressed : {false, true}) {
      Model m;
      m.version = layout.version;
      m.compressForm = layout.form;
      m.compressed = compressed;
      m.caseHeader = layout.caseHeader;
      m.listHeader = layout.listHeader;
      m.area = Area{2009111009, {-100.5 * n, 2000, 300.25, 4000.125, 0, 50}, true};
      std::vector<Surface> surfaces;
      for (std::size_t i = 0; i < std::size(blockA); ++i) {
        const int k = n + static_cast<int>(i);
        surfaces.push_back(Variant(k, blockA[i], blockB[static_cast<std::size_t>(k) % std::size(blockB)],
                                   blockC[static_cast<std::size_t>(k) % std::size(blockC)]));
      }
      if (n == 0) surfaces[3].vc = 5;  // a block C without name and meshes: "Internal Error" whatever the caller says
      m.cases = {surfaces, {Variant(99, 2022112217, 2016010410, 2012123116)}, {}};
      files.push_back(WriteModel(m));
      ++n;
    }
  }
  return files;
}

// The job file for the given model paths (in the notation of the platform that runs it).
std::string Jobs(const std::vector<std::string>& models, const std::string& missing, const std::string& tooOld,
                 const std::string& tooNew, const std::string& truncated) {
  std::string jobs = "dump\nheight 0 0 0\n";
  jobs += "load 1 " + missing + "\ndump\n";
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1, 16);
  char line[128];
  for (std::size_t f = 0; f < models.size(); ++f) {
    jobs += "load " + std::to_string(f % 2) + " " + models[f] + "\ndump\n";
    for (int s = -1; s <= 28; ++s) {
      for (int q = 0; q < 12; ++q) {
        const double x = q == 0 ? 2.5 : coordinate(random), y = q == 0 ? 5 : coordinate(random);
        std::snprintf(line, sizeof line, "height %d %llx %llx\n", s, dvhost::Bits(x), dvhost::Bits(y));
        jobs += line;
      }
    }
  }
  // Failed loads: a missing file keeps the model; the others replace it with what they could read.
  jobs += "load 1 " + missing + "\ndump\n";
  jobs += "load 0 " + tooOld + "\ndump\n";
  jobs += "load 1 " + tooOld + "\n";
  jobs += "load 1 " + tooNew + "\n";
  jobs += "load 0 " + tooNew + "\n";
  jobs += "load 0 " + models.back() + "\nload 0 " + truncated + "\ndump\n";
  jobs += "release\ndump\nrelease\nheight 0 0 0\n";
  return jobs;
}

std::string WindowsPath(const fs::path& path) {
  std::string p = "Z:" + path.string();
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// The Linux library's answers to the jobs, in process.
std::string LinuxAnswers(const std::string& jobs) {
  dvhost::Api api;
  api.loadData = &DV_LoadData;
  api.release = &DV_Release;
  api.getRange = &DV_GetRange;
  api.surfaceCount = &DV_GetTisoSurfaceCount;
  api.surfaceName = &DV_GetTisoSurfaceName;
  api.surfaceNameMutable = [](int i) noexcept { return const_cast<wchar_t*>(DV_GetTisoSurfaceName(i)); };
  api.surfaceHeight = &DV_GetTisoSurfaceHeight;
  api.cpCount = &DV_GetCPCount;
  api.cpXYZ = &DV_GetCPXYZ;
  api.imageCount = &DV_GetImagePositionCount_Old;
  api.imagePosition = &DV_GetImagePosition_Old;
  const dvl::MessageSink previous = dvl::SetMessageSink(&dvhost::MessageLine);
  dvhost::Output().clear();
  dvhost::RunJobs(api, jobs);
  dvl::SetMessageSink(previous);
  DV_Release();
  return dvhost::Output();
}

// A headless Wine in the tests' prefix (made by wine-prefix.sh in the build folder).
// With a display, the program runs on a display of its own (Xvfb). Where qemu-user runs the 32-bit Wine, its guest
// gets the 3 GiB address space Wine expects (QEMU_RESERVED_VA; ignored elsewhere), as in wine-prefix.sh.
std::string WineCommand(const Arch& arch, const std::string& program, bool display = false) {
  return std::string(display ? "xvfb-run -a env" : "env -u DISPLAY -u WAYLAND_DISPLAY") +
         " QEMU_RESERVED_VA=0xc0000000 WINEPREFIX=" + Quote(DV_WINE_PREFIX) +
         " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' WINESERVER=" +
         Quote(DV_WINESERVER) + " " + Quote(arch.wine) + " " + Quote(program);
}

// Whether this machine runs the Wine of the architecture at all (a 32-bit Wine needs 32-bit Linux programs).
bool WineRuns(const Arch& arch) {
  std::string out;
  return Shell(Quote(arch.wine) + " --version 2>/dev/null", out) == 0 && out.rfind("wine-", 0) == 0;
}

TEST_P(WindowsDll, HostUnderWineAnswersAsTheLinuxLibrary) {
  const Arch& arch = GetParam();
  if (!WineRuns(arch)) GTEST_SKIP() << arch.wine << " does not run on this machine";

  TempDir dir;
  const fs::path folder = dir.path() / "地盤モデル 試験";
  fs::create_directories(folder);
  const std::vector<std::string> bytes = Models();
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    files.push_back(folder / ("モデル" + std::to_string(i) + ".dvm"));
    WriteBytes(files.back(), bytes[i]);
  }
  const fs::path tooOld = folder / "古い.dvm", tooNew = folder / "新しい.dvm", truncated = folder / "途中.dvm";
  WriteBytes(tooOld, Bytes().U32(2012022310).U8(0).str());
  WriteBytes(tooNew, Bytes().U32(2024040311).U8(0).str());
  WriteBytes(truncated, bytes.front().substr(0, bytes.front().size() * 2 / 3));
  const fs::path missing = folder / "無い.dvm";

  auto jobsFor = [&](auto notation) {
    std::vector<std::string> models;
    for (const fs::path& f : files) models.push_back(notation(f));
    return Jobs(models, notation(missing), notation(tooOld), notation(tooNew), notation(truncated));
  };
  const std::string expected = LinuxAnswers(jobsFor([](const fs::path& p) { return p.string(); }));
  // The answers are worth comparing: models loaded, heights found, messages only where they belong.
  EXPECT_NE(expected.find("load 1\n"), std::string::npos);
  EXPECT_NE(expected.find("name 26 "), std::string::npos);
  const std::vector<std::string> lines = Lines(expected);
  const auto count = [&](auto predicate) { return std::count_if(lines.begin(), lines.end(), predicate); };
  // "Internal Error" for the first model and the truncated copy of it (shown whatever the caller says), too old
  // and too new only with showMessages 1.
  EXPECT_EQ(count([](const std::string& l) { return l.rfind("message ", 0) == 0; }), 4);
  EXPECT_GT(count([](const std::string& l) {
              return l.rfind("height ", 0) == 0 && !l.ends_with(" 10000000000000");  // found, not DBL_MIN
            }),
            1000);

  const fs::path jobFile = dir.path() / "jobs.txt";
  WriteBytes(jobFile, jobsFor(WindowsPath));
  std::string actual;
  const int status = Shell(WineCommand(arch, arch.host) + " " + Quote(WindowsPath(arch.dll)) + " " +
                             Quote(WindowsPath(jobFile)) + " 2>/dev/null",
                         actual);
  ASSERT_EQ(status, 0) << actual.substr(0, 2000);
  const std::vector<std::string> want = Lines(expected), got = Lines(actual);
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    ASSERT_EQ(got[i], want[i]) << "answer line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size());
}

// The message boxes are the same code on both architectures; they are checked on x64, whose Wine runs natively here.
TEST(WindowsDllBoxes, VersionMessagesAreMessageBoxesOnlyWhenAsked) {
  const Arch& arch = kArches[1];
  ASSERT_EQ(std::string(arch.name), "x64");
  if (!WineRuns(arch)) GTEST_SKIP() << arch.wine << " does not run on this machine";
  std::string ignored;
  if (Shell("command -v xvfb-run >/dev/null", ignored) != 0) GTEST_SKIP() << "xvfb-run is not installed";

  TempDir dir;
  const fs::path tooOld = dir.path() / "古い.dvm", tooNew = dir.path() / "新しい.dvm", jobFile = dir.path() / "jobs.txt";
  WriteBytes(tooOld, Bytes().U32(2012022310).U8(0).str());
  WriteBytes(tooNew, Bytes().U32(0x80000000u).U8(0).str());
  WriteBytes(jobFile, "load 1 " + WindowsPath(tooOld) + "\nload 0 " + WindowsPath(tooOld) + "\nload 1 " +
                          WindowsPath(tooNew) + "\nload 0 " + WindowsPath(tooNew) + "\n");
  // The program closes each box it is shown and writes its caption and text: a box needs a display (Xvfb).
  std::string actual;
  const int status =
      Shell(WineCommand(arch, arch.hostBoxes, true) + " " + Quote(WindowsPath(arch.dll)) +
                " " + Quote(WindowsPath(jobFile)) + " 2>/dev/null",
            actual);
  ASSERT_EQ(status, 0) << actual;
  const std::string caption = dvhost::Utf16Hex(L"DvLoader");
  EXPECT_EQ(actual, "box " + caption + " " + dvhost::Utf16Hex(L"Dorvaneのファイルが古すぎて読み込めません") +
                        "\nload 0\nload 0\nbox " + caption + " " +
                        dvhost::Utf16Hex(L"Dorvaneのファイルが新しすぎて読み込めません") + "\nload 0\nload 0\n");
}

INSTANTIATE_TEST_SUITE_P(Arches, WindowsDll, testing::ValuesIn(kArches),
                         [](const testing::TestParamInfo<Arch>& p) { return std::string(p.param.name); });

}  // namespace
