// Generates realistic boring exchange XML files for benchmarks: the element layout of published files, a few
// dozen layers and tests, Japanese names, and the encodings met in practice (UTF-8 declared as Shift_JIS, real
// Shift_JIS, UTF-8).
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ff/Codec.h"
#include "ff/Text.h"

namespace dvbench {

// Builds synthetic boring files from a seeded generator, or copies the shipped samples, into
// folders that later runs reuse. BoringXml returns UTF-8 text whatever encoding name it is told to
// declare; the writers then convert it to code page 932 or leave declaration and bytes at odds.
// All files of a corpus draw from one generator, so each depends on those written before it. Every
// writer looks for a .complete file first and creates it last, so an interrupted run is written
// again. The marker records neither count nor content: after a change to either, the old folder
// has to be deleted or the name changed.
inline std::string BoringXml(int index, std::mt19937& rng, const char* declared) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double lon = 136.0 + unit(rng) * 0.5, lat = 35.8 + unit(rng) * 0.5;
  // Splits decimal degrees into whole degrees, whole minutes and seconds, one element each:
  // 136.2575 gives 136, 15 and 27.00.
  auto dms = [](double v, const char* prefix) {
    const int d = static_cast<int>(v);
    const int m = static_cast<int>((v - d) * 60);
    const double s = ((v - d) * 60 - m) * 60;
    return ff::Format("      <%s_度>%d</%s_度>\n      <%s_分>%d</%s_分>\n      <%s_秒>%.2f</%s_秒>\n", prefix, d, prefix,
                      prefix, m, prefix, prefix, s, prefix);
  };
  // The draws below take the remainder by 8 and by 5, the lengths of these two tables; a table and
  // its divisor must change together.
  static const char* soils[] = {"表土", "盛土", "粘土", "シルト", "砂", "砂礫", "礫混じり砂", "風化岩"};
  static const char* colors[] = {"暗褐", "灰", "青灰", "黄褐", "暗灰"};
  std::string x = ff::Format("<?xml version=\"1.0\" encoding=\"%s\"?>\n", declared);
  x += "<!DOCTYPE ボーリング情報 SYSTEM \"BED0300.DTD\">\n<ボーリング情報 DTD_version=\"3.00\">\n";
  x += "  <標題情報>\n    <調査基本情報>\n      <事業工事名>県道改良工事に伴う地質調査業務委託</事業工事名>\n";
  x += ff::Format("      <調査名>地質調査%d</調査名>\n      <ボーリング名>No.%d</ボーリング名>\n", index, index);
  x += ff::Format("      <ボーリング連番>%d</ボーリング連番>\n    </調査基本情報>\n    <経度緯度情報>\n", index % 20 + 1);
  x += dms(lon, "経度") + dms(lat, "緯度");
  x += "      <取得方法コード>02</取得方法コード>\n      <測地系>1</測地系>\n    </経度緯度情報>\n";
  x += "    <調査位置>\n      <調査位置住所>福井県福井市大手三丁目</調査位置住所>\n    </調査位置>\n";
  x += "    <調査期間>\n      <調査期間_開始年月日>2019-04-01</調査期間_開始年月日>\n";
  x += "      <調査期間_終了年月日>2019-04-05</調査期間_終了年月日>\n    </調査期間>\n";
  x += ff::Format("    <孔口標高>%.2f</孔口標高>\n    <総掘進長>30.00</総掘進長>\n  </標題情報>\n  <コア情報>\n",
                  5 + unit(rng) * 50);
  // Running depth of the layer bottoms. Each layer adds 0.5 to 3.5 m, so depths strictly increase
  // and the twelfth ends between 6 and 42 m.
  double bottom = 0;
  for (int i = 0; i < 12; ++i) {
    bottom += 0.5 + unit(rng) * 3;
    x += ff::Format(
        "    <岩石土区分>\n      <岩石土区分_下端深度>%.2f</岩石土区分_下端深度>\n"
        "      <岩石土区分_岩石土名>%s</岩石土区分_岩石土名>\n      <岩石土区分_岩石土記号>A</岩石土区分_岩石土記号>\n"
        "    </岩石土区分>\n",
        bottom, soils[rng() % 8]);
    x += ff::Format("    <色調>\n      <色調_下端深度>%.2f</色調_下端深度>\n      <色調_色調名>%s</色調_色調名>\n    </色調>\n",
                    bottom, colors[rng() % 5]);
    // Half a metre above the layer's bottom is still inside the layer, because none is thinner
    // than 0.5 m.
    x += ff::Format("    <観察記事>\n      <観察記事_上端深度>%.2f</観察記事_上端深度>\n"
                    "      <観察記事_記事>細砂主体。全体に雲母片を混入する。含水中位。</観察記事_記事>\n    </観察記事>\n",
                    bottom - 0.5);
  }
  // One test per metre, starting at 1.15 m and ending at 30.15 m.
  for (int i = 0; i < 30; ++i) {
    x += ff::Format(
        "    <標準貫入試験>\n      <標準貫入試験_開始深度>%.2f</標準貫入試験_開始深度>\n"
        "      <標準貫入試験_0_100打撃回数>%d</標準貫入試験_0_100打撃回数>\n"
        "      <標準貫入試験_0_100貫入量>10</標準貫入試験_0_100貫入量>\n"
        "      <標準貫入試験_合計打撃回数>%d</標準貫入試験_合計打撃回数>\n"
        "      <標準貫入試験_合計貫入量>30</標準貫入試験_合計貫入量>\n    </標準貫入試験>\n",
        i + 1.15, static_cast<int>(rng() % 20), static_cast<int>(rng() % 50));
  }
  x += "    <孔内水位>\n      <孔内水位_孔内水位>2.35</孔内水位_孔内水位>\n    </孔内水位>\n  </コア情報>\n</ボーリング情報>\n";
  return x;
}

/// Writes count files into folder (once: an existing complete corpus is reused). Most files declare Shift_JIS with
/// UTF-8 bytes, one in five is real Shift_JIS, one in ten plain UTF-8.
inline void WriteBoringCorpus(const std::filesystem::path& folder, int count) {
  const auto marker = folder / ".complete";
  if (std::filesystem::exists(marker)) return;
  std::filesystem::create_directories(folder);
  // The fixed seed makes the same build write the same corpus each time, which keeps figures
  // comparable between runs.
  std::mt19937 rng(12345);
  for (int i = 0; i < count; ++i) {
    std::string bytes;
    // Of every ten files, 0 and 5 are converted to code page 932, 1 is declared UTF-8, and the
    // other seven declare shift_jis over UTF-8 bytes. The declared name is upper case in the first
    // kind and lower case in the last.
    if (i % 5 == 0) {
      bytes = ff::Utf8ToCp932(BoringXml(i, rng, "Shift_JIS"));
    } else {
      bytes = BoringXml(i, rng, i % 10 == 1 ? "UTF-8" : "shift_jis");
    }
    const auto path = folder / ff::Format("BED%05d.XML", i);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  std::FILE* f = std::fopen(marker.c_str(), "wb");
  if (f) std::fclose(f);
}

}  // namespace dvbench

namespace dvbench {

/// A boring data folder: groups sub-folders of perGroup files each (written once, then reused).
inline std::filesystem::path WriteBoringTree(const std::string& name, int groups, int perGroup) {
  const auto root = std::filesystem::temp_directory_path() / name;
  if (std::filesystem::exists(root / ".complete")) return root;
  std::mt19937 rng(777);
  for (int g = 0; g < groups; ++g) {
    const auto folder = root / ff::Format("group%02d", g);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < perGroup; ++i) {
      // Numbers run on across the groups, so file names are unique in the whole tree: file 7 of
      // group 3, with 1000 per group, is BED03007.XML.
      const int index = g * perGroup + i;
      // Every fifth file is real code page 932 and the rest are UTF-8 bytes declared as shift_jis;
      // this tree has no file declared UTF-8.
      const std::string bytes =
          index % 5 == 0 ? ff::Utf8ToCp932(BoringXml(index, rng, "Shift_JIS")) : BoringXml(index, rng, "shift_jis");
      if (std::FILE* f = std::fopen((folder / ff::Format("BED%05d.XML", index)).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
  if (std::FILE* f = std::fopen((root / ".complete").c_str(), "wb")) std::fclose(f);
  return root;
}

}  // namespace dvbench

namespace dvbench {

/// The real boring files shipped with the tests (tests/data/boring-xml), copied round-robin under new names into one
/// folder until it holds count files (written once, then reused). Returns the folder.
inline std::filesystem::path WriteSampleCorpus(const std::string& name, int count) {
  const auto root = std::filesystem::temp_directory_path() / name;
  if (std::filesystem::exists(root / ".complete")) return root;
  std::vector<std::filesystem::path> samples;
  // DV_SOURCE_DIR must expand to a string literal, since it is joined to the path at compile time.
  // The iterator throws if the folder does not exist.
  for (const auto& e : std::filesystem::recursive_directory_iterator(DV_SOURCE_DIR "/tests/data/boring-xml")) {
    const auto ext = e.path().extension().string();
    if (ext == ".xml" || ext == ".XML") samples.push_back(e.path());
  }
  // Directory iteration has no defined order; sorting ties each new name to the same sample on
  // every machine.
  std::sort(samples.begin(), samples.end());
  std::filesystem::create_directories(root);
  // The test for an empty list also guards the remainder below against division by zero. With 3
  // samples, S00004.xml is a copy of the second one.
  for (int i = 0; i < count && !samples.empty(); ++i) {
    std::filesystem::copy_file(samples[static_cast<std::size_t>(i) % samples.size()],
                               root / ff::Format("S%05d.xml", i),
                               std::filesystem::copy_options::overwrite_existing);
  }
  if (std::FILE* f = std::fopen((root / ".complete").c_str(), "wb")) std::fclose(f);
  return root;
}

}  // namespace dvbench
