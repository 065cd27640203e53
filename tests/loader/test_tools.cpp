// The shared library as hosts see it: its exported symbols, dvquery on a generated model, and the host example
// that loads the library with dlopen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "ModelWriter.h"
#include "TempDir.h"

namespace {

using namespace dvtest::model;

// Checks the built library and its tools from outside, as child processes: Shell returns the exit
// status and captured output, which the tests compare with fixed values. The tests that need a
// model write Sample() into a temporary directory of their own, so their expected texts all depend
// on the numbers chosen there. A status of -1 means that the command could not be started or did
// not exit normally.
struct Result {
  int status = -1;
  std::string out;
};

// Runs a shell command; standard output is captured, standard error goes to the test log.
Result Shell(const std::string& command) {
  Result run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // The pipe is read to its end first, so the command can't block on a full pipe while pclose
  // waits for it to exit.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The shell takes everything between single quotes literally, so s must not contain a single quote
// itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

Model Sample() {
  Model m;
  m.compressForm = Model::CompressForm::Header;
  m.compressed = true;
  // The expected ranges list the last two of the first four numbers swapped: -100.5, 2000, 4000,
  // 300.25.
  m.area = Area{0, {-100.5, 2000, 300.25, 4000, 0, 50}, true};
  Surface a;
  a.name = "表層 \"A\"";
  // This triangle lies in the plane z = x + 2y, so the height at (2, 3) is 2 + 6 = 8.
  a.meshes[0].triangles = {{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}};
  // The second byte of a point comes back as a signed flag: 0x01 is expected as 1 and 0xFF as -1.
  a.positionPoints = {{0, 0x01, 0, "", {100.5, 200.25, 10}}, {0, 0xFF, 0, "", {0.1, -2, 3e-5}}};
  // The two lists are paired by index: (1, 2) belongs to (10, 20) and (3, 4) to (30, 40).
  a.imageFixer = ImageFixer{{{1, 2, 0}, {3, 4, 0}}, {{10, 20, 0}, {30, 40, 0}}, 1};
  Surface b;
  b.name = "base";
  b.meshes[0].triangles = {{{{0, 0, -5}, {10, 0, -5}, {0, 10, -5}}}};
  m.cases = {{a, b}};
  return m;
}

}  // namespace

TEST(LoaderTools, ExportsExactlyTheTenFunctions) {
  const Result nm = Shell("nm -D --defined-only " + Quote(DVLOADER_LIBRARY) + " 2>/dev/null");
  if (nm.status != 0) GTEST_SKIP() << "nm is not available";
  std::set<std::string> exported;
  std::istringstream lines(nm.out);
  std::string address, type, name;
  // Defined symbols have three fields a line, which is what keeps this extraction in step;
  // undefined ones would lack the address.
  while (lines >> address >> type >> name) {
    if (type == "A") continue;  // the version node
    // Cuts off a version suffix that starts with '@'; without one, find returns npos and the whole
    // name is kept.
    exported.insert(name.substr(0, name.find('@')));
  }
  // The mangled names encode the parameter types too, so a changed signature fails here as well as
  // a missing or additional export.
  const std::set<std::string> expected = {
      "_Z11DV_LoadDataPKwi",        "_Z10DV_Releasev",
      "_Z11DV_GetRangeRdS_S_S_",    "_Z22DV_GetTisoSurfaceCountv",
      "_Z21DV_GetTisoSurfaceNamei", "_Z23DV_GetTisoSurfaceHeightidd",
      "_Z13DV_GetCPCounti",         "_Z11DV_GetCPXYZRdS_S_Riii",
      "_Z28DV_GetImagePositionCount_Oldi", "_Z23DV_GetImagePosition_OldRdS_S_S_ii",
  };
  EXPECT_EQ(exported, expected);
}

TEST(LoaderTools, DvqueryInfo) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "m.dvm", WriteModel(Sample()));
  const Result run = Shell(Quote(DVQUERY) + " info " + Quote((dir / "m.dvm").string()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "{\n"
            "  \"range\": [-100.5, 2000, 4000, 300.25],\n"
            "  \"surfaces\": [\n"
            "    {\n"
            "      \"name\": \"表層 \\\"A\\\"\",\n"
            "      \"controlPoints\": [\n"
            "        [100.5, 200.25, 10, 1],\n"
            "        [0.10000000000000001, -2, 3.0000000000000001e-05, -1]\n"
            "      ],\n"
            "      \"imagePositions\": [\n"
            "        [1, 2, 10, 20],\n"
            "        [3, 4, 30, 40]\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"base\",\n"
            "      \"controlPoints\": [],\n"
            "      \"imagePositions\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(LoaderTools, DvqueryHeight) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "m.dvm", WriteModel(Sample()));
  // The blank line gets no answer: five points give five heights. (5, 5) lies on the triangle's
  // edge and gives 15, while (6, 6) and (-1e300, 4) lie outside and give DBL_MIN.
  dvtest::WriteBytes(dir / "xy.txt", "2 3\n10 0\n\n5 5\n6 6\n-1e300 4\n");
  // The surface is given once by index and once by name.
  struct Case {
    std::string surface;
    std::string out;
  } cases[] = {
      {"0", "8\n10\n15\n2.2250738585072014e-308\n2.2250738585072014e-308\n"},
      {"base", "-5\n-5\n-5\n2.2250738585072014e-308\n2.2250738585072014e-308\n"},
  };
  for (const Case& c : cases) {
    const Result run = Shell(Quote(DVQUERY) + " height " + Quote((dir / "m.dvm").string()) + " " + c.surface + " < " +
                          Quote((dir / "xy.txt").string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out) << c.surface;
  }
}

TEST(LoaderTools, DvqueryFailures) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "m.dvm", WriteModel(Sample()));
  // One above 2024040310, so the version alone must make the load fail.
  dvtest::WriteBytes(dir / "new.dvm", Bytes().I32(2024040311).U8(0).str());
  dvtest::WriteBytes(dir / "bad.txt", "1 2\nnot a point\n");
  const std::string model = Quote((dir / "m.dvm").string());
  // Status 1 is expected when the arguments are complete but the work fails, 2 when arguments are
  // missing. Surface 2 is the first index past the two in Sample().
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"info " + Quote((dir / "missing.dvm").string()), 1},
      {"info " + Quote((dir / "new.dvm").string()), 1},
      {"height " + model + " 2 < /dev/null", 1},
      {"height " + model + " nosuch < /dev/null", 1},
      {"height " + model + " 0 < " + Quote((dir / "bad.txt").string()), 1},
      {"", 2},
      {"info", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(Quote(DVQUERY) + " " + c.arguments + " 2>/dev/null").status, c.status) << c.arguments;
  }
}

TEST(LoaderTools, HostExampleThroughDlopen) {
  dvtest::TempDir dir;
  Model m = Sample();
  m.cases[0][0].name = "top";
  dvtest::WriteBytes(dir / "m.dvm", WriteModel(m));
  // The command names only m.dvm; this file lies beside it under the same path plus ".too-new".
  // The bits of -5 read as unsigned are 4294967291, and the expected message is the one for a too
  // new file.
  dvtest::WriteBytes(dir / "m.dvm.too-new", Bytes().I32(-5).U8(0).str());
  const Result run = Shell(Quote(HOST_EXAMPLE) + " " + Quote(DVLOADER_LIBRARY) + " " + Quote((dir / "m.dvm").string()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "range -100.5 2000 4000 300.25\n"
            "surface 0 top height(2,3)=8\n"
            "  control point 100.5 200.25 10 1\n"
            "  control point 0.1 -2 3e-05 -1\n"
            "  image position 1 2 -> 10 20\n"
            "  image position 3 4 -> 30 40\n"
            "surface 1 base height(2,3)=-5\n"
            "after release: 0 surfaces, height 2.2250738585072014e-308\n"
            "message: Dorvaneのファイルが新しすぎて読み込めません\n");
}
