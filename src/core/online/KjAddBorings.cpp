/*
 * Runs the boring-add flow from the choice of a folder to the imported group, and words the single
 * message that closes it. AddBoringsFromKunijiban lets the agent fill the chosen folder first and
 * then imports that folder as a whole, so borings left there by earlier runs come in too. The
 * markers collected by the download are then matched to the imported borings. KjDownloadSummary
 * only turns the counters of both steps into text.
 */
#include "online/KjAddBorings.h"

#include "ff/Err.h"
#include "ff/Text.h"
#include "online/TileServerCheck.h"

namespace online {

// Each kind of trouble adds one paragraph. With no paragraph the text stays empty, which the
// caller takes as nothing to show.
std::string KjDownloadSummary(const KjDownloadResult& d, int unreadable) {
  std::vector<std::string> parts;
  if (d.failedTiles > 0) {
    // Why they are missing: a server that does not answer may answer later. After a time-out no file was asked for.
    const std::string why =
        d.timedOutTiles == 0               ? std::string()
        : d.timedOutTiles == d.failedTiles ? std::string("（KuniJiban サーバーの応答がタイムアウトしました）")
                                           : ff::Format("（うち%d件は KuniJiban サーバーの応答がタイムアウトしました）",
                                                        d.timedOutTiles);
    parts.push_back(ff::Format("%d件のマーカー情報を取得できませんでした", d.failedTiles) + why + "。\n" +
                    (d.timedOutTiles > 0 ? std::string("ダウンロードを中止しました。")
                                         : std::string("その範囲のボーリングは取得されていません。")));
  }
  if (d.failed) parts.push_back("ダウンロードを中止しました：" + d.stopReason + "。");
  if (!d.failedFiles.empty()) {
    // The list is cut so that the message still fits on the screen.
    constexpr std::size_t kListed = 15;
    std::string list = ff::Format("%zu件のファイルを取得できませんでした（ほかのファイルはダウンロードしました）：",
                                  d.failedFiles.size());
    for (std::size_t i = 0; i < d.failedFiles.size() && i < kListed; ++i) {
      list += "\n  " + d.failedFiles[i].name + "：" + d.failedFiles[i].reason;
    }
    // With 18 failed files the loop names 15 and this line counts the other 3; with exactly 15
    // nothing is added.
    if (d.failedFiles.size() > kListed) list += ff::Format("\n  ほか%zu件", d.failedFiles.size() - kListed);
    parts.push_back(list);
  }
  if (unreadable > 0) {
    parts.push_back(ff::Format("読み込み先の%d件のファイルはボーリングデータとして読み込めませんでした。", unreadable));
  }
  if (d.skipped > 0) {
    parts.push_back(
        ff::Format("%d件のボーリングデータは読み込み先に既にあるため、ダウンロードしませんでした。", d.skipped));
  }
  // Borings skipped as already present and files the import could not read do not bring the advice
  // to run again.
  const bool again = d.failed || d.failedTiles > 0 || !d.failedFiles.empty();
  std::string text;
  for (const auto& p : parts) text += (text.empty() ? "" : "\n\n") + p;
  if (again) {
    text += "\n\n" + ff::Format("%d件をダウンロードしました。", d.downloaded) +
            "\n" + (d.timedOut ? "しばらくしてから、" : "") +
            "同じ読み込み先に再度実行すると、取得できなかったファイルだけをダウンロードします。";
  }
  return text;
}

KjAddOutcome AddBoringsFromKunijiban(CKunijibanAgent& agent, const std::optional<KjArea>& area, std::uint32_t zone,
                                     const std::filesystem::path& lastFolder, IKjAddUi& ui,
                                     IBoringImporter& importer) {
  KjAddOutcome outcome;
  if (!area) {
    ui.Messages().Show("範囲が設定されていません。\n「範囲選択」ダイアログで設定後、再度実行してください。", kAppCaption,
                       ff::win::MessageKind::Exclamation);
    return outcome;
  }
  std::error_code ec;
  const std::filesystem::path start = std::filesystem::is_directory(lastFolder, ec) ? lastFolder : std::filesystem::path();
  const auto folder = ui.ChooseFolder("読み込み先の指定", start);
  if (!folder) return outcome;
  outcome.ran = true;
  outcome.folder = *folder;
  {
    // The block ends the life of the progress object, which closes its window before the import
    // starts.
    const auto progress = ui.OpenProgress("実行中");
    outcome.download = agent.DownloadXmlForArea(*area, *folder, progress.get());
  }
  // Runs after a cancelled or stopped download as well, so the files that did arrive are still
  // taken in.
  IBoringImporter::Result imported = importer.ImportFolder(*folder, kSourceKindOnline);
  KjMarkerMap markers;
  for (const auto& m : outcome.download.markers) markers[m.id] = m;
  imported.group.ApplyMarkerInfo(markers);
  try {
    imported.group.ComputePlaneCoordinates(zone);
  } catch (const ff::Err&) {
    // No site zone yet: the borings keep no plane position until the zone is chosen.
  }
  outcome.group = std::move(imported.group);
  // The agent removes a download that is no boring, so the two counts do not overlap: 2 unreadable
  // files and 1 rejected download give 3.
  outcome.failed = imported.failed + outcome.download.notBoring;
  // The summary gets the import's count alone, because rejected downloads are already listed by
  // name in failedFiles.
  const int unreadable = imported.failed;
  if (const std::string summary = KjDownloadSummary(outcome.download, unreadable); !summary.empty()) {
    const KjDownloadResult& d = outcome.download;
    const bool trouble = d.failed || d.failedTiles > 0 || !d.failedFiles.empty() || unreadable > 0;
    ui.Messages().Show(summary, kAppCaption,
                       trouble ? ff::win::MessageKind::Exclamation : ff::win::MessageKind::Information);
  }
  return outcome;
}

}  // namespace online
