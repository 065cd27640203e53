/*
 * Runs the area download and then the folder import on the calling thread, and reports each kind
 * of shortfall in a message of its own. Only a missing area or a cancelled folder dialog ends the
 * flow early. After a partial or cancelled download the folder is still imported, and the markers
 * gathered so far are joined to the borings by id.
 */
#include "online/KjAddBorings.h"

#include "ff/Err.h"
#include "ff/Text.h"
#include "online/TileServerCheck.h"

namespace online {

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
  // With the error code, a last folder that is gone or unreadable does not throw; the dialog then
  // gets an empty path.
  const std::filesystem::path start = std::filesystem::is_directory(lastFolder, ec) ? lastFolder : std::filesystem::path();
  const auto folder = ui.ChooseFolder("読み込み先の指定", start);
  if (!folder) return outcome;
  outcome.ran = true;
  outcome.folder = *folder;
  {
    // The block ends the progress object's life, so its window is closed before the messages below
    // appear.
    const auto progress = ui.OpenProgress("実行中");
    outcome.download = agent.DownloadXmlForArea(*area, *folder, progress.get());
  }
  const KjDownloadResult& d = outcome.download;
  const std::string later = "しばらくしてから再度実行してください。";
  if (d.failedTiles > 0) {
    // Why they are missing: a server that does not answer may answer later. After a time-out no file was asked for.
    const std::string why =
        d.timedOutTiles == 0               ? std::string()
        : d.timedOutTiles == d.failedTiles ? std::string("（KuniJiban サーバーの応答がタイムアウトしました）")
                                           : ff::Format("（うち%d件は KuniJiban サーバーの応答がタイムアウトしました）",
                                                        d.timedOutTiles);
    ui.Messages().Show(ff::Format("%d件のマーカー情報を取得できませんでした", d.failedTiles) + why + "。\n" +
                           (d.timedOutTiles > 0 ? "ダウンロードを中止しました。" + later
                                                : std::string("その範囲のボーリングは取得されていません。")),
                       kAppCaption, ff::win::MessageKind::Exclamation);
  }
  // Tiles that timed out set timedOut without failed, so the message above is not followed by a
  // second one about the same time-out.
  if (d.failed && d.timedOut) {
    ui.Messages().Show("KuniJiban サーバーの応答がタイムアウトしたため、ダウンロードを中止しました。\n" + later, kAppCaption,
                       ff::win::MessageKind::Exclamation);
  } else if (d.failed) {
    ui.Messages().Show("KuniJiban からのダウンロードが途中で失敗しました。\nネットワーク接続状態を確認してください。",
                       kAppCaption, ff::win::MessageKind::Exclamation);
  }
  if (outcome.download.skipped > 0) {
    ui.Messages().Show(ff::Format("%d件のボーリングデータは読み込み先に既にあるため、ダウンロードしませんでした。",
                                  outcome.download.skipped),
                       kAppCaption, ff::win::MessageKind::Information);
  }

  // The whole folder is read, so files the download skipped join the group as well.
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
  // The download removes answers that are not borings, so the import does not count them again.
  outcome.failed = imported.failed + outcome.download.notBoring;
  if (outcome.failed > 0) {
    ui.Messages().Show(ff::Format("%d件のボーリングデータ(XML)を取得できませんでした。", outcome.failed), kAppCaption,
                       ff::win::MessageKind::Exclamation);
  }
  return outcome;
}

}  // namespace online
