/*
 * Gets elevation files by way of a separate program, with which it exchanges two files in that
 * program's folder. Download fills the request member through BuildRequest, writes it out with the
 * proxy settings, removes the old result, runs the program and judges the run by the first line of
 * the new result. The runner is borrowed from the environment, so its cancel source and tick are
 * replaced for the wait and put back afterwards.
 */
#include "dem/DownloadDem.h"

#include <algorithm>
#include <cctype>

#include "dem/MeshCode.h"
#include "dem/XmlCommandWriter.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"

namespace fs = std::filesystem;

void CMpDownloadDem::BuildRequest(const CPrmArea& area, double meshSize, const fs::path& downloadFolder,
                                  const DemEnvironment& env) {
  request.Reset();
  // Without an area the list of squares stays empty, while the other fields are still filled.
  if (area.IsSet()) {
    CDemMeshCodeAry squares;
    squares.CoverArea(area.corner1.LatitudeDegrees(), area.corner1.LongitudeDegrees(), area.corner2.LatitudeDegrees(),
                      area.corner2.LongitudeDegrees());
    for (const auto& square : squares.codes) {
      const std::string code = ff::Format("%d-%02d", square.primaryCode, square.secondaryCode);
      // Keeps each square once, in the order first met. Primary 5339 with secondary 5 gives
      // "5339-05".
      if (std::find(request.meshCodes.begin(), request.meshCodes.end(), code) == request.meshCodes.end()) {
        request.meshCodes.push_back(code);
      }
    }
  }
  // The cast drops any fraction: 5.0 becomes 5.
  request.meshSize = static_cast<std::int32_t>(meshSize);
  std::string folder = downloadFolder.string();
  // "/tmp/dem" becomes "/tmp/dem/"; an empty folder stays empty, as a lone "/" would mean the
  // root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  request.dlFolder = folder;
  request.loginId = env.loginId;
  request.loginPassword = env.loginPassword;
}

bool CMpDownloadDem::WriteRequestXml(const fs::path& path, const DemProxy& p) const {
  // Server and port are written for a proxy set by hand, name and password if it also uses a
  // login. With useProxyServer and useIeProxy both set, the two flags are "1", UseAuth is "0" and
  // the four details are empty.
  const bool direct = p.useProxyServer && !p.useIeProxy;
  const bool auth = direct && p.useAuth;
  XmlCommandWriter xml;
  xml.StartElement("Request");
  xml.StartElement("Proxy");
  xml.Element("UseProxy", p.useProxyServer ? "1" : "0");
  xml.Element("UseIeProxy", p.useProxyServer && p.useIeProxy ? "1" : "0");
  xml.Element("UseAuth", auth ? "1" : "0");
  xml.Element("Server", direct ? p.server : std::string());
  xml.Element("Port", direct ? std::to_string(p.port) : std::string());
  xml.Element("Id", auth ? p.userName : std::string());
  xml.Element("Pw", auth ? p.password : std::string());
  xml.EndElement();
  xml.StartElement("Download");
  xml.StartElement("MeshCodes");
  for (const auto& code : request.meshCodes) xml.Element("MeshCode", code);
  xml.EndElement();
  xml.Element("MeshSize", std::to_string(request.meshSize));
  xml.Element("DlFolder", request.dlFolder);
  xml.EndElement();
  xml.StartElement("BasicMapUser");
  xml.Element("Id", request.loginId);
  xml.Element("Pw", request.loginPassword);
  xml.EndElement();
  xml.EndElement();
  return xml.Write(path, true);
}

bool CMpDownloadDem::Download(const fs::path& downloadFolder, const CManagerDoc& doc, const DemEnvironment& env) {
  BuildRequest(doc.area, doc.dem.MeshSize(), downloadFolder, env);
  const fs::path folder = env.programFolder / kFolder;
  const fs::path requestFile = folder / "request.xml";
  const fs::path resultFile = folder / "result.txt";
  WriteRequestXml(requestFile, env.proxy);  // a failed write shows in the downloader's result
  std::error_code ec;
  // An "OK" left from an earlier run would otherwise pass as this run's success.
  fs::remove(resultFile, ec);

  cancelled = false;
  int exitCode = 0;
  bool ran = false;
  if (env.runner) {
    ff::win::CRunExe& runner = *env.runner;
    // The progress window's cancel ends the wait, beside whatever cancel source the runner already has.
    struct Cancel : ff::win::ICancelSource {
      ff::win::IProgress* progress = nullptr;
      ff::win::ICancelSource* other = nullptr;
      bool CancelRequested() const override {
        return (progress && progress->Cancelled()) || (other && other->CancelRequested());
      }
    } cancel;
    cancel.progress = env.progress;
    cancel.other = runner.cancelSource;
    // The cancel object lives in this block alone, so the runner must get its former source and
    // tick back before any return.
    ff::win::ICancelSource* const previousSource = runner.cancelSource;
    auto previousTick = runner.waitTick;
    runner.cancelSource = &cancel;
    if (ff::win::IProgress* p = env.progress) {
      p->SetRange(0);
      p->SetLine2("");
      runner.waitTick = [p](int seconds) {
        p->SetLine1(p->Cancelled() ? std::string("標高データのダウンロードを終了しています...")
                                   : ff::Format("標高データのダウンロードを待っています（%d 秒）", seconds));
      };
    }
    ran = runner.RunAndWait(folder / kProgram, exitCode);
    cancelled = runner.lastWaitCancelled;
    runner.cancelSource = previousSource;
    runner.waitTick = std::move(previousTick);
    // A cancelled wait is not a failed start and gets no message; it returns below, after the
    // request file is gone.
    if (!ran && !cancelled) {
      fs::remove(requestFile, ec);
      ff::win::ShowMessage("ダウンロードプログラムの起動に失敗しました。\nファイル名=" + (folder / kProgram).string() +
                           "\n" + ff::win::CRunExe::StartErrorText(runner.lastStartError));
      return false;
    }
  }
  fs::remove(requestFile, ec);  // it holds the passwords in the clear
  if (cancelled) return false;
  // Reached without a run when the environment gave no runner; a runner that failed to start has
  // returned above.
  if (!ran) {
    ff::win::ShowMessage("ダウンロードプログラムの起動に失敗しました。");
    return false;
  }
  const auto bytes = ff::ReadFileBytes(resultFile);
  const auto lines = bytes ? ff::DecodeTextLines(*bytes) : std::vector<std::string>{};
  std::string first = lines.empty() ? std::string() : std::string(ff::Trim(lines.front()));
  // Upper case makes "ok" count as "OK".
  std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // A missing, empty or blank first line gives false without a message; any text but "OK" gives
  // one.
  if (first.empty()) return false;
  if (first != "OK") {
    ff::win::ShowMessage("標高データの取得に失敗しました。");
    return false;
  }
  return true;
}
