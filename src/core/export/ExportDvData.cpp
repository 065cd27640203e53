#include "export/ExportDvData.h"

#include <algorithm>

#include "boring/BoringReader.h"
#include "export/DvBor.h"
#include "soil/SoilClass.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "geo/Coodinate.h"

namespace fs = std::filesystem;
using ff::win::ShowMessage;

void CExportDvData::ResetExport() {
  groundPoints.Clear();
  usedNames_.clear();
  request.ResetRequest();
  loginMissing = false;
  cancelled = false;
  layerCount = 0;
  estimatedLayerCount = 0;
}

// Needs groundPoints to be filled already when the ground surface comes from the borings, since an
// empty list then fails the check. The tests of plain settings come first, and the section borings
// are gathered after they pass.
bool CExportDvData::CheckExport(const CManagerDoc& doc, CBoringFile& mainList, const DemEnvironment& env) {
  if (!doc.area.IsSet()) {
    ShowMessage("範囲選択が行われていません。");
    return false;
  }
  if (doc.jobsite.groundSource == 1 && groundPoints.points.empty()) {
    ShowMessage("範囲選択した領域にボーリングが一つも存在しません。");
    return false;
  }
  if (doc.jobsite.groundSource == 0 && doc.dem.source == 0 && (env.loginId.empty() || env.loginPassword.empty())) {
    ShowMessage("標高の取得方法が\"ダウンロード\"の場合は「国土地理院 ログイン情報」の設定を行ってください。");
    loginMissing = true;
    return false;
  }
  sectionBorings_.ForAll(doc.crosses, mainList);
  for (const CBoring* b : sectionBorings_.items) {
    if (!doc.area.Contains(b->latLon)) {
      ShowMessage("範囲外に断面が定義されています。");
      return false;
    }
  }
  return true;
}

bool CExportDvData::CollectOtherBorings(const CPrmArea& area, CBoringFile& mainList, std::vector<CBoring*>& others) {
  others.clear();
  // Compares names, not addresses, because the section list may hold different objects for the
  // same boring.
  const auto onSection = [&](const CBoring& b) {
    return std::any_of(sectionBorings_.items.begin(), sectionBorings_.items.end(),
                       [&](const CBoring* a) { return a->name == b.name; });
  };
  for (int g = 0; g < static_cast<int>(mainList.GroupCount()); ++g) {
    CBoringGroup& group = *mainList.GetGroup(g);
    for (std::size_t i = 0; i < group.size(); ++i) {
      // These pointers refer to borings inside mainList, so its groups must not change until the
      // boring files are written.
      if (area.Contains(group[i].latLon) && !onSection(group[i])) others.push_back(&group[i]);
    }
  }
  // Exactly 50 borings are read quietly, 51 with a report. Without a report there is no cancel
  // check either.
  const bool report = others.size() > kQuietReadLimit && progress;
  if (report) {
    progress->SetLine1("ボーリングデータ読込み中");
    progress->SetRange(static_cast<int>(others.size()));
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (report) {
      progress->SetLine2(others[i]->name + ff::Format(" （ %zu個目 / %zu個中 ）", i + 1, others.size()));
      // On a cancel the list may still hold null entries, so the caller must not use it.
      if (progress->Cancelled()) return false;
    }
    // A boring without a file path has nothing to re-read and stays in the list as it is.
    if (!others[i]->xmlPath.empty()) {
      if (const BoringReadResult r = ReloadBoring(*others[i]); !r) {
        unreadable_.push_back(others[i]->xmlPath + "（" + r.UserText() + "）");
        others[i] = nullptr;  // nothing of a file that cannot be read in full is exported
      }
    }
    if (report) progress->Step();
  }
  // Unreadable borings were only set to null inside the loop, which kept the index and total in
  // the progress text steady; they are removed here in one pass, with the order of the others
  // kept.
  others.erase(std::remove(others.begin(), others.end(), nullptr), others.end());
  return true;
}

bool CExportDvData::WriteAreaFile(const fs::path& path, const CManagerDoc& doc, double top, double bottom) {
  const Geo::Coodinate conv(static_cast<std::uint32_t>(doc.jobsite.zone));
  const auto nw = conv.BlToXy(doc.area.corner1.LongitudeDegrees(), doc.area.corner1.LatitudeDegrees());
  const auto se = conv.BlToXy(doc.area.corner2.LongitudeDegrees(), doc.area.corner2.LatitudeDegrees());
  const auto f = [](double v) { return ff::FormatFixed(v, 3); };
  // Upper corner (east, north, top), lower corner (west, south, bottom), then the bottom again. East is the survey
  // y, north the survey x.
  const std::vector<std::string> lines{f(se.y) + "," + f(nw.x) + "," + f(top), f(nw.y) + "," + f(se.x) + "," + f(bottom),
                                       f(bottom)};
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(lines, ff::TextEncoding::Cp932));
}

bool CExportDvData::WriteSoilTit(const fs::path& path, const CSoilTypeAry& types) {
  std::vector<std::string> lines{"// Dorvane 土質、岩種、岩級データ", "1"};
  for (const auto& type : types.types) {
    for (const auto& c : type.colorClasses) {
      int r = 0, g = 0, b = 0;
      c.RgbOf(r, g, b);
      lines.push_back("\"" + ff::SingleLine(type.name) + ff::FormatInt(c.nValue) + ff::Format("\",\"\",%d,%d,%d,\"\"", r, g, b));
    }
  }
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(lines, ff::TextEncoding::Cp932));
}

// Works on single bytes. The bytes of a multibyte UTF-8 character are all 0x80 or above, so
// Japanese names pass through unchanged. "A/B" becomes "A_B", an empty name "_" and ".." becomes
// "_..".
std::string CExportDvData::SafeFileName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
  return safe;
}

namespace {

/// The first bytes of UTF-8 text, at most max, never cutting a character.
std::string Utf8Prefix(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte that would be dropped. If it continues a character, the cut moves
  // back to where that character starts: with max 200 and a three-byte character at 199, the
  // prefix is 199 bytes long.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The room for the name is worked out again for each suffix, so a cut never removes the suffix or
// the extension: with ".bdr" it is 196 bytes for the first try and 194 with "~2". After "A.bdr",
// the name "a" gives "a~2.bdr". A name stays taken even if writing its file fails later.
std::string CExportDvData::UniqueFileName(const std::string& name, const std::string& extension) {
  const std::string safe = SafeFileName(name);
  for (int n = 1;; ++n) {
    const std::string suffix = n == 1 ? std::string() : "~" + std::to_string(n);
    const std::size_t room = kMaxFileNameBytes - extension.size() - suffix.size();
    const std::string file = Utf8Prefix(safe, room) + suffix + extension;
    // The target program may read the folder on a file system that ignores case.
    if (usedNames_.insert(LowerAscii(file)).second) return file;
  }
}

namespace {

bool WriteFailed(const fs::path& path) {
  ShowMessage("転送データの書き込みに失敗しました。\nファイル名=" + path.string(), ff::win::MessageKind::Exclamation);
  return false;
}

}  // namespace

bool CExportDvData::WriteBorderFiles(const fs::path& folder, const CManagerDoc& doc, const CBoringFile& mainList) {
  // The borings of every section are built once and serve every border.
  std::vector<std::unique_ptr<dvboring::CCrossBoring>> perSection;
  for (const auto& cross : doc.crosses.crosses) {
    auto borings = std::make_unique<dvboring::CCrossBoring>();
    borings->ForSection(cross, mainList, &sectionBorings_);
    perSection.push_back(std::move(borings));
  }
  for (const auto& border : doc.crosses.borders.borders) {
    CPos3Ary points;
    for (std::size_t s = 0; s < doc.crosses.crosses.size(); ++s) {
      const auto& lines = doc.crosses.crosses[s].lines;
      const int li = lines.IndexOf(border.id);
      if (li < 0) continue;  // a section without this border's line contributes nothing
      for (const auto& p : perSection[s]->PlanLine(lines.lines[static_cast<std::size_t>(li)])) {
        CPos3& q = points.Add();
        q.x = p.east;
        q.y = p.north;
        q.z = p.elevation;
      }
    }
    if (points.points.empty()) continue;
    const std::string file = UniqueFileName(border.name, ".bdr");
    if (!points.WriteText((folder / file).string())) return WriteFailed(folder / file);
    request.borderFiles.push_back(file + "," + std::to_string(border.color));
  }
  return true;
}

bool CExportDvData::WriteCrossFiles(const fs::path& folder, const CManagerDoc& doc, const CBoringFile& mainList) {
  for (const auto& cross : doc.crosses.crosses) {
    CPos2Ary points;
    for (const auto& [east, north] : cross.PlanPolyline(mainList)) {
      CPos2& p = points.Add();
      p.x = east;
      p.y = north;
    }
    if (points.points.empty()) continue;
    const std::string file = UniqueFileName(cross.name, ".crs");
    if (!points.WriteText((folder / file).string())) return WriteFailed(folder / file);
    request.crossFiles.push_back(file);
  }
  return true;
}

bool CExportDvData::WriteRunMarker(const fs::path& folder) { return ff::WriteFileAtomic(folder / "run.txt", ""); }
bool CExportDvData::WriteStopMarker(const fs::path& folder) { return ff::WriteFileAtomic(folder / "stop.txt", ""); }

bool CExportDvData::ExportAll(const fs::path& folder, const CManagerDoc& doc, CBoringFile& mainList,
                              const CSoilSetting& soils, const DemEnvironment& env) {
  ResetExport();
  if (doc.jobsite.groundSource == 1) CollectGroundPoints(doc.area, mainList, groundPoints);
  if (!CheckExport(doc, mainList, env)) return false;

  // List A (built by the check): the section borings; its vertical range starts the model box.
  double top = ff::kMissing, bottom = ff::kMissing;
  sectionBorings_.VerticalRange(top, bottom);
  std::vector<CBoring*> others;
  unreadable_ = sectionBorings_.unreadable;
  if (!doc.exportSettings.onlySectionBorings) {
    if (!CollectOtherBorings(doc.area, mainList, others)) {
      cancelled = true;
      return false;
    }
    if (!others.empty()) {
      dvboring::CCrossBoring b;
      b.items = others;  // refers to the list's borings; owns nothing
      double bTop = 0, bBottom = 0;
      b.VerticalRange(bTop, bBottom);
      b.items.clear();
      if (ff::IsMissing(top) || top < bTop) top = bTop;
      if (ff::IsMissing(bottom) || bottom > bBottom) bottom = bBottom;
    }
  }
  if (!unreadable_.empty()) {
    std::string files;
    for (const auto& f : unreadable_) files += "\n" + f;
    ShowMessage("次のボーリングデータファイルは最後まで読み込めないため、転送に含めません。" + files);
  }

  // The elevation files are fetched (the one long wait, which the user may cancel) before anything of the export
  // is written: up to here the previous export stays as it was.
  CDvExtractDem extract;
  std::filesystem::path demSource;
  if (doc.jobsite.groundSource == 0) {
    DemEnvironment demEnv = env;
    if (!demEnv.progress) demEnv.progress = progress;
    if (!extract.Fetch(doc, lastArea, lastDemSettings, demEnv, demSource)) {
      cancelled = extract.cancelled;
      return false;
    }
  }
  // A file that stays would be read by the target as part of the new data.
  if (!PrepareFolder(folder) || !PrepareFolder(folder / "GMLs")) {
    ShowMessage("転送フォルダを空にできませんでした。\nフォルダ名=" + folder.string(), ff::win::MessageKind::Exclamation);
    return false;
  }

  // Every file the request lists must be there whole: a file that cannot be written (a full disk, a read-only
  // folder) fails the export with its name, and the target is not started on a part of it.
  if (!WriteAreaFile(folder / "area.txt", doc, top, bottom)) return WriteFailed(folder / "area.txt");
  request.areaFile = "area.txt";
  if (doc.jobsite.groundSource != 0) {
    if (!groundPoints.WriteText((folder / "dem.txt").string())) return WriteFailed(folder / "dem.txt");
    request.demFile = "dem.txt";
  } else {
    if (!extract.Collect(folder, doc, demSource)) return false;
    request.demFile = "param.txt";
  }
  if (!WriteSoilTit(folder / "soil.tit", soils.types)) return WriteFailed(folder / "soil.tit");
  request.soilFile = "soil.tit";

  const auto writeBorings = [&](const std::vector<CBoring*>& list, const char* name) {
    CDvBorFile file;
    for (const CBoring* b : list) {
      file.borings.push_back(CDvBor::From(*b, soils));
      // The layers the target gets without a stratum label although the views draw them in a type they estimated.
      for (const tagSOIL* l : CDvBor::LayersTaken(*b)) {
        ++layerCount;
        if (ClassifySoil(soils, l->soilName, l->soilSymbol).IsEstimated()) ++estimatedLayerCount;
      }
    }
    if (!file.WriteGbor(folder / name)) return WriteFailed(folder / name);
    request.boringFiles.push_back(name);
    return true;
  };
  if (!sectionBorings_.items.empty() && !writeBorings(sectionBorings_.items, "boring.gbor")) return false;
  if (!others.empty() && !writeBorings(others, "boringHide.gbor")) return false;

  if (!WriteBorderFiles(folder, doc, mainList) || !WriteCrossFiles(folder, doc, mainList)) return false;
  request.siteName = doc.jobsite.siteName;
  // The table of contents is what the target reads first: without it the export did not happen.
  if (!request.WriteRequest(folder / "request.txt", doc.exportSettings)) return WriteFailed(folder / "request.txt");
  return true;
}
