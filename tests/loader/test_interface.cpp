// The ten exported functions: results without a model, the model's lifecycle, argument checks, control points
// and image positions; and the invariants of KLib's shared objects.
#include <gtest/gtest.h>

#include <cfloat>
#include <cwchar>

#include "LoaderTestSupport.h"

namespace {

using namespace dvtest::model;

constexpr double kNone = DBL_MIN;

Model Sample() {
  Model m;
  m.area = Area{0, {1, 2, 3, 4, 5, 6}, true};
  Surface a;
  a.name = "表層";
  a.meshes[0].triangles = {{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}};
  a.positionPoints = {{0, 0x01, 0, "", {100.5, 200.25, 10}}, {0, 0xFF, 0, "", {1, 2, 3}},
                      {1, 0, 0, "NS", {7, 8, 9}}};
  a.imageFixer = ImageFixer{{{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}, {{10, 20, 0}, {30, 40, 0}}, 1};
  Surface b;
  b.name = "second";
  b.va = 2010081510;  // older than the image fixer
  m.cases = {{a, b}, {b}, {a, a, a}};
  return m;
}

}  // namespace

TEST(LoaderInterface, WithoutAModel) {
  DV_Release();
  DV_Release();  // twice is harmless
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 1, 2), kNone);
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 0);
  EXPECT_STREQ(DV_GetTisoSurfaceName(0), L"");
  EXPECT_EQ(DV_GetCPCount(0), 0);
  EXPECT_EQ(DV_GetImagePositionCount_Old(0), 0);
  double r[4] = {7, 7, 7, 7};
  DV_GetRange(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[3], 7);
  double x = 1, y = 1, z = 1;
  int flag = 42;
  DV_GetCPXYZ(x, y, z, flag, 0, 0);
  EXPECT_EQ(x, kNone);
  EXPECT_EQ(z, kNone);
  EXPECT_EQ(flag, 42);
  double ix = 5, iy = 5, wx = 5, wy = 5;
  DV_GetImagePosition_Old(ix, iy, wx, wy, 0, 0);
  EXPECT_EQ(ix + iy + wx + wy, 20);
  EXPECT_EQ(DV_LoadData(nullptr, 0), 0);
  EXPECT_EQ(DV_LoadData(L"", 0), 0);
}

TEST(LoaderInterface, QueriesOfAModel) {
  dvtest::ModelFile file(WriteModel(Sample()));
  ASSERT_EQ(file.LoadData(), 1);
  double r[4];
  DV_GetRange(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], 4);
  EXPECT_EQ(r[3], 3);
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 2);  // only the first case
  EXPECT_STREQ(DV_GetTisoSurfaceName(0), L"表層");
  EXPECT_STREQ(DV_GetTisoSurfaceName(1), L"second");
  EXPECT_STREQ(DV_GetTisoSurfaceName(-1), L"");
  EXPECT_STREQ(DV_GetTisoSurfaceName(-1), L"");
  EXPECT_STREQ(DV_GetTisoSurfaceName(2), L"");
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), 8);

  struct Point {
    int index;
    double x, y, z;
    int flag;
  } points[] = {{0, 100.5, 200.25, 10, 1}, {1, 1, 2, 3, -1}, {2, 7, 8, 9, 0}, {3, kNone, kNone, kNone, 99},
                {-1, kNone, kNone, kNone, 99}};
  EXPECT_EQ(DV_GetCPCount(0), 3);
  EXPECT_EQ(DV_GetCPCount(1), 0);
  EXPECT_EQ(DV_GetCPCount(2), 0);
  EXPECT_EQ(DV_GetCPCount(-1), 0);
  for (const Point& p : points) {
    double x = 0, y = 0, z = 0;
    int flag = 99;
    DV_GetCPXYZ(x, y, z, flag, 0, p.index);
    EXPECT_EQ(x, p.x) << p.index;
    EXPECT_EQ(y, p.y) << p.index;
    EXPECT_EQ(z, p.z) << p.index;
    EXPECT_EQ(flag, p.flag) << p.index;
  }
  {
    double x = 0, y = 0, z = 0;
    int flag = 99;
    DV_GetCPXYZ(x, y, z, flag, 1, 0);  // empty list
    EXPECT_EQ(x, kNone);
    EXPECT_EQ(flag, 99);
  }

  EXPECT_EQ(DV_GetImagePositionCount_Old(0), 3);
  EXPECT_EQ(DV_GetImagePositionCount_Old(1), 0);  // no image fixer
  EXPECT_EQ(DV_GetImagePositionCount_Old(5), 0);
  struct Position {
    int surface, index;
    double ix, iy, wx, wy;
  } positions[] = {{0, 0, 1, 2, 10, 20}, {0, 1, 3, 4, 30, 40}, {0, 2, -1, -1, -1, -1}, {0, 3, -1, -1, -1, -1},
                   {0, -1, -1, -1, -1, -1}, {1, 0, -1, -1, -1, -1}};
  for (const Position& p : positions) {
    double ix = -1, iy = -1, wx = -1, wy = -1;
    DV_GetImagePosition_Old(ix, iy, wx, wy, p.surface, p.index);
    EXPECT_EQ(ix, p.ix) << p.surface << " " << p.index;
    EXPECT_EQ(iy, p.iy);
    EXPECT_EQ(wx, p.wx);
    EXPECT_EQ(wy, p.wy);
  }
  DV_Release();
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 0);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), kNone);
}

TEST(LoaderInterface, NameBufferLivesUntilTheNextCall) {
  dvtest::ModelFile file(WriteModel(Sample()));
  ASSERT_EQ(file.LoadData(), 1);
  const wchar_t* first = DV_GetTisoSurfaceName(1);
  EXPECT_STREQ(first, L"second");
  const wchar_t* again = DV_GetTisoSurfaceName(1);
  EXPECT_STREQ(again, L"second");
  DV_Release();
  EXPECT_STREQ(DV_GetTisoSurfaceName(1), L"");
}

TEST(LoaderInterface, FailedOpenKeepsThePreviousModel) {
  dvtest::ModelFile file(WriteModel(Sample()));
  ASSERT_EQ(file.LoadData(), 1);
  dvtest::TempDir dir;
  EXPECT_EQ(DV_LoadData((dir / "missing.dvm").wstring().c_str(), 1), 0);
  EXPECT_EQ(DV_LoadData(dir.path().wstring().c_str(), 1), 0);  // a folder is not a model file
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 2);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), 8);

  // A file that opens but has a version out of range replaces the model with an empty one.
  dvtest::MessageRecorder messages;
  dvtest::ModelFile tooNew(Bytes().I32(2024040311).U8(0).str());
  EXPECT_EQ(tooNew.LoadData(0), 0);
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 0);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), kNone);
  double r[4] = {7, 7, 7, 7};
  DV_GetRange(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(r[0], 0);  // the empty model's range
  EXPECT_TRUE(messages.Messages().empty());
  DV_Release();
}

TEST(LoaderInterface, PathsAreUnicode) {
  // Built by hand: converting a path to wide characters through the C locale would fail on purpose.
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "モデル ファイル.dvm", WriteModel(Sample()));
  const std::string folder = dir.path().string();
  const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"/モデル ファイル.dvm";
  EXPECT_EQ(DV_LoadData(path.c_str(), 0), 1);
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 2);
  DV_Release();
}

// --- KLib ----------------------------------------------------------------------------------------------------------

namespace {

class Counted;

// Out of line: inlined into the destructor, the compiler cannot see that the handle never deletes.
[[gnu::noinline]] bool HandleIsEmpty(Counted* object);

class Counted : public KLib::SmartPointerBase {
 public:
  explicit Counted(int* destroyed, bool probe = false) : destroyed_(destroyed), probe_(probe) {}
  ~Counted() override {
    ++*destroyed_;
    // A handle taken while the last holder destroys the object comes out empty.
    if (probe_) {
      EXPECT_TRUE(HandleIsEmpty(this));
    }
  }
  Counted(const Counted&) = default;
  Counted& operator=(const Counted&) = default;

 private:
  int* destroyed_;
  bool probe_;
};

bool HandleIsEmpty(Counted* object) { return !KLib::SmartPointer<Counted>(object); }

}  // namespace

TEST(KLibSmartPointer, LastHolderDestroys) {
  int destroyed = 0;
  {
    KLib::SmartPointer<Counted> a(new Counted(&destroyed, true));
    EXPECT_EQ(a->HolderCount(), 1);
    {
      KLib::SmartPointer<Counted> b = a;
      KLib::SmartPointer<KLib::SmartPointerBase> base = a;
      EXPECT_EQ(a->HolderCount(), 3);
    }
    EXPECT_EQ(a->HolderCount(), 1);
    KLib::SmartPointer<Counted> moved = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(moved->HolderCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  KLib::SmartPointer<Counted> empty(nullptr);
  EXPECT_FALSE(empty);
}

TEST(KLibSmartPointerDeathTest, DestroyedWhileHeld) {
  dvl::SetMessageSink(nullptr);
  EXPECT_DEATH(
      {
        int destroyed = 0;
        auto* object = new Counted(&destroyed);
        new KLib::SmartPointer<Counted>(object);  // a holder that is never let go
        delete object;
      },
      "SmartPointer release error : rest 1");
}

TEST(KLibSmartPointerDeathTest, ReplacedWhileHeld) {
  dvl::SetMessageSink(nullptr);
  EXPECT_DEATH(
      {
        int destroyed = 0;
        KLib::SmartPointer<Counted> holder(new Counted(&destroyed));
        Counted other(&destroyed);
        *holder = other;
      },
      "FatalError : can't replace smart pointer");
}

TEST(KLibSmartPointer, UnheldObjectsMayBeReplaced) {
  int destroyed = 0;
  {
    Counted a(&destroyed);
    Counted b(&destroyed);
    // Neither object is held: the replacement goes through, destroys nothing and gives neither a holder.
    EXPECT_EQ(&(a = b), &a);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(a.HolderCount(), 0);
    EXPECT_EQ(b.HolderCount(), 0);
  }
  // Each is destroyed once at the end of its scope (a holder count left behind would have ended the process).
  EXPECT_EQ(destroyed, 2);
}
