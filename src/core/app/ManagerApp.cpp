#include "app/ManagerApp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "archive/Archive.h"
#include "boring/BoringImport.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "ff/win/Secret.h"

namespace fs = std::filesystem;
using ff::win::MessageAnswer;
using ff::win::MessageButtons;
using ff::win::MessageKind;
using ff::win::ShowMessage;

namespace {

IAppHost gNoHost;

bool ValidZone(std::int32_t zone) { return zone >= 1 && zone <= 19; }

// The program folder is handed to other programs (the downloader's folder, its download folder, the target's
// argument) and the launcher changes into it: a relative form would mean another folder there.
fs::path AbsoluteFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : absolute.lexically_normal();
}

bool HasDvdExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dvd";
}

}  // namespace

CManagerApp::CManagerApp(fs::path programFolder)
    : secretKeyFile(ff::win::DefaultSecretKeyFile()),
      lockFile(ff::win::InstanceLock::DefaultPath(AbsoluteFolder(programFolder))),
      programFolder_(AbsoluteFolder(programFolder)) {
  doc.NewProject(Defaults());
  project.Subscribe([this](const ProjectChange& change) { OnProjectChange(change); });
}

void CManagerApp::OnProjectChange(const ProjectChange& change) {
  ListBatch batch(*this);
  // A project opened or put back as a whole brings its lists itself; steps bring only what they changed.
  if (change.Has(kPartWhole)) return;
  if (change.Has(kPartFolder)) {
    const std::string folder = doc.boringFolder.empty() ? settings.defaultBoringFolder : doc.boringFolder;
    if (!folder.empty()) {
      LoadMainList(folder, true);
    } else {  // no folder at all: an empty list with the added and project groups, as an open gives
      ListsChanging();
      mainList.Clear();
      MergeAddedGroup();
      mainList.EnsureProjectGroup();
      MergeProjectGroup();
    }
  }
  if (change.Has(kPartBorings)) MergeProjectGroup();
  if (change.Has(kPartZone | kPartFolder | kPartBorings)) OnZoneChange(doc.jobsite.zone);
}

ProjectDefaults CManagerApp::Defaults() const {
  return ProjectDefaults{settings.defaultBoringFolder, settings.defaultMap, settings.defaultZone};
}

// ---------------------------------------------------------------- commands

void CManagerApp::ListsChanging() {
  listsPending_ = true;
  for (ListGuard* guard : listGuards_) {
    if (!guard->main) guard->main = mainList;
    if (!guard->added) guard->added = addedList;
  }
}

void CManagerApp::ListsChanged() {
  if (listBatchDepth_ > 0 || !listsPending_) return;
  listsPending_ = false;
  project.Notify(kPartLists);
}

bool CManagerApp::RunGuarded(const std::function<void()>& command) {
  const CProjectDocument::Snapshot before = project.Save();
  ListGuard lists;
  listGuards_.push_back(&lists);
  try {
    command();
    listGuards_.pop_back();
    if (listGuards_.empty()) SaveSettingsIfChanged();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dvboring: a command stopped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "dvboring: a command stopped\n");
  }
  listGuards_.pop_back();
  // An outer guarded command keeps the lists as they were when it began, before these are put back.
  if (lists.main || lists.added) ListsChanging();
  if (lists.main) mainList = std::move(*lists.main);
  if (lists.added) addedList = std::move(*lists.added);
  project.Restore(before);
  MergeProjectGroup();
  ShowMessage("処理中にエラーが発生しました。\nプロジェクトは処理前の状態に戻しました。", MessageKind::Exclamation);
  if (listGuards_.empty()) SaveSettingsIfChanged();
  return false;
}

// ---------------------------------------------------------------- settings

bool CManagerApp::LoadSettings() {
  const fs::path file = SettingsPath();
  std::error_code ec;
  bool ok = true;
  if (fs::exists(file, ec)) {
    settings.Read(file, secretKeyFile);
    if (settings.passwordUnreadable()) {
      ShowMessage("「国土地理院 ログイン情報」のパスワードを読み込めませんでした。\n暗号鍵ファイルを読み込めません。\n"
                  "ファイル名=" + secretKeyFile.string() + "\n\n保存されているパスワードはそのまま残します。",
                  MessageKind::Exclamation);
    }
  } else {
    settings.Reset();
    if (!settings.Write(file, secretKeyFile)) {
      ShowMessage("ファイルの書込みに失敗しました。", MessageKind::Exclamation);
      ok = false;
    }
  }
  runner.processId = settings.targetProcessId;
  storedSettings_ = settings;
  soils.LoadSystemTables(SystemsFolder());
  return ok;
}

bool CManagerApp::SaveSettingsIfChanged() {
  if (!lock_.held() || starting) return false;  // not running: Startup reads them, Shutdown writes them
  settings.targetProcessId = runner.processId;
  if (storedSettings_ && settings.SameValues(*storedSettings_)) return false;
  return SaveSettings();
}

bool CManagerApp::SaveSettings() {
  settings.targetProcessId = runner.processId;
  storedSettings_ = settings;
  bool passwordKept = false;
  if (!settings.Write(SettingsPath(), secretKeyFile, &passwordKept)) {
    ShowMessage("ファイルの書込みに失敗しました。", MessageKind::Exclamation);
    return false;
  }
  if (passwordKept) {
    ShowMessage("「国土地理院 ログイン情報」のパスワードを保存できませんでした。\n暗号鍵ファイルを読み書きできません。\n"
                "ファイル名=" + secretKeyFile.string() + "\n\n前回保存したパスワードのままです。",
                MessageKind::Exclamation);
  }
  return true;
}

// ---------------------------------------------------------------- start-up and shut-down

bool CManagerApp::Startup(const std::string& projectPath) {
  starting = true;
  // One instance per user and program folder. The lock is taken before anything is read or written, so that a second instance leaves
  // the settings, the lists and the export folder of the first one alone.
  if (!lock_.Acquire(lockFile)) {
    ShowMessage("すでに起動しています。", MessageKind::Exclamation);
    starting = false;
    return false;
  }
  // Temporary files that saves of an earlier run left when it was killed: the folders this program writes into.
  for (const fs::path& folder : {programFolder_, ExportFolder(), ExportFolder() / "GMLs"}) {
    ff::RemoveStaleTemporariesIn(folder);
  }
  LoadProxy(true);
  if (tileServerCheck) tileServerCheck();
  LoadSettings();

  LoadBoringLists();
  // The target program writes its process id beside itself.
  if (const fs::path target = TargetProgram(); !target.empty()) runner.ReadTargetPid(target);

  doc.NewProject(Defaults());
  if (!projectPath.empty() && OpenProject(projectPath)) OnZoneChange(doc.jobsite.zone);
  starting = false;
  return true;
}

void CManagerApp::LoadProxy(bool writeWhenMissing) {
  // A fresh installation has no proxy file yet: it starts with the defaults, written for the next start. A file
  // that is there but cannot be read is reported.
  const fs::path proxyFile = programFolder_ / "Proxy.json";
  std::error_code ec;
  if (!fs::exists(proxyFile, ec)) {
    proxy = online::ProxyConfig();
    if (writeWhenMissing) online::saveProxyConfig(proxy, proxyFile, secretKeyFile);
  } else if (!online::loadProxyConfig(proxy, proxyFile, secretKeyFile)) {
    ShowMessage("プロキシ設定を取得できませんでした、規定値で初期化しました。", MessageKind::Exclamation);
  }
}

void CManagerApp::Shutdown(const std::function<void()>& stopMarker) {
  if (!lock_.held()) return;  // Startup did not run to its end: nothing of ours to save
  if (stopMarker) {
    stopMarker();
  } else {
    std::error_code ec;
    if (fs::is_directory(ExportFolder(), ec)) CExportDvData::WriteStopMarker(ExportFolder());
  }
  SaveSettings();
  lock_.Release();
}

// ---------------------------------------------------------------- boring lists

void CManagerApp::LoadBoringLists() {
  ListBatch batch(*this);
  ListsChanging();
  if (!settings.defaultBoringFolder.empty()) mainList.ReadFromFolder(settings.defaultBoringFolder, false, true);
  std::error_code ec;
  if (fs::is_directory(AddedListFolder(), ec)) {
    addedList.ReadFromFolder(AddedListFolder().string(), false, false);
    MergeAddedGroup();
  } else {
    fs::create_directories(AddedListFolder(), ec);
    addedList.folder = AddedListFolder().string();
  }
  mainList.EnsureProjectGroup();
}

void CManagerApp::LoadMainList(const std::string& folder, bool skipIfSame) {
  ListBatch batch(*this);
  ListsChanging();
  mainList.ReadFromFolder(folder, skipIfSame, true);
  MergeAddedGroup();
  mainList.EnsureProjectGroup();
  MergeProjectGroup();
}

// The merged copies carry the plane coordinates of whatever zone their own list was computed for; they are
// recomputed for the main list's zone, so that every group of the main list agrees with its zone.
void CManagerApp::MergeAddedGroup() {
  ListBatch batch(*this);
  ListsChanging();
  const CBoringGroup& added = addedList.GetOrCreateAddedGroup();
  mainList.ReplaceOrAddGroup(added, true);
  const int i = mainList.FindGroup(kAddedGroupName);
  if (i >= 0 && ValidZone(mainList.zone)) {
    mainList.GetGroup(i)->ComputePlaneCoordinates(static_cast<std::uint32_t>(mainList.zone));
  }
}

void CManagerApp::MergeProjectGroup() {
  ListBatch batch(*this);
  ListsChanging();
  if (const CBoringGroup* own = doc.borings.ProjectGroup()) {
    mainList.ReplaceOrAddGroup(*own, false);
    const int i = mainList.FindGroup(kProjectGroupName);
    if (i >= 0 && ValidZone(mainList.zone)) {
      mainList.GetGroup(i)->ComputePlaneCoordinates(static_cast<std::uint32_t>(mainList.zone));
    }
  } else if (CBoringGroup* g = mainList.ProjectGroup()) {
    const std::string name = g->name;
    const bool visible = g->visible;
    g->Clear();
    g->name = name;
    g->visible = visible;
  }
}

void CManagerApp::OnZoneChange(std::int32_t zone) {
  ListBatch batch(*this);
  if (!ValidZone(zone)) return;  // a damaged project: positions stay as they are
  if (zone != mainList.zone) {
    ListsChanging();
    mainList.ComputePlaneCoordinates(zone);
    doc.borings.ComputePlaneCoordinates(zone);
  }
}

// ---------------------------------------------------------------- project file

bool CManagerApp::OpenProject(const std::string& rawPath) {
  IAppHost& h = host ? *host : gNoHost;
  const std::string path(ff::Trim(rawPath));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ShowMessage("ファイルの読込みに失敗しました。", MessageKind::Exclamation);
    return false;
  }
  bool ok = false;
  try {
    ar::Archive a(f, ar::Archive::Mode::Load);
    const std::int32_t version = a.ReadInt32();
    CManagerDoc check;
    std::int32_t checkVersion = 0;
    std::string checkError;
    if (version < CManagerDoc::kOldestVersion || version > CManagerDoc::kVersion) {
      ShowMessage(std::string("このファイルは ") + ff::win::kAppTitle + " のデータファイルではありません。",
                  MessageKind::Exclamation);
    } else if (!CManagerDoc::ReadFileAsIs(path, check, checkVersion, checkError)) {
      // A damaged body is found before anything is replaced: the open project stays as it was.
      ShowMessage("ファイルの読込みに失敗しました。", MessageKind::Exclamation);
    } else if (!ValidZone(check.jobsite.zone)) {
      ShowMessage(ff::Format("ファイルの読込みに失敗しました。\n平面直角座標系の系番号 %d は 1～19 の範囲外です。",
                             check.jobsite.zone),
                  MessageKind::Exclamation);
    } else {
      doc.projectPath = path;
      doc.projectFileName = fs::path(path).filename().string();
      ReadProjectBody(a, version);
      ok = true;
    }
  } catch (const ar::ArchiveError&) {
    // The body ends early or is damaged: the half-read project is dropped for a new one.
    doc.NewProject(Defaults());
    MergeProjectGroup();
    project.ResetHistory();
    ShowMessage("ファイルの読込みに失敗しました。", MessageKind::Exclamation);
  }
  std::fclose(f);
  if (!ok) return false;
  h.AddRecentFile(path);
  settings.lastProjectPath = path;
  project.ResetHistory();
  return true;
}

void CManagerApp::ReadProjectBody(ar::Archive& a, std::int32_t v) {
  ListBatch batch(*this);
  IAppHost& h = host ? *host : gNoHost;
  doc.ResetProject(Defaults());
  bool listLoaded = false;
  if (v > 20170123) {
    doc.boringFolder = a.ReadString();
    if (!doc.boringFolder.empty()) {
      if (CBoringFile::ListFileExists(doc.boringFolder)) {
        LoadMainList(doc.boringFolder, true);
        listLoaded = true;
      } else if (settings.defaultBoringFolder.empty()) {
        ShowMessage(ff::Format("ボーリングデータの読み込みに失敗しました。\nフォルダ名=%s\n", doc.boringFolder.c_str()));
      } else {
        ShowMessage(ff::Format("ボーリングデータの読み込みに失敗しました。\nフォルダ名=%s\n\n"
                               "初期値のボーリングデータでファイルを読み込みます。",
                               doc.boringFolder.c_str()));
        LoadMainList(settings.defaultBoringFolder, true);
        listLoaded = true;
      }
    } else if (!settings.defaultBoringFolder.empty()) {
      LoadMainList(settings.defaultBoringFolder, true);
      listLoaded = true;
    }
  }
  if (!listLoaded) mainList.Clear();

  // Sections look their boring names up in the main list (files before 20170220 store none); the project's own
  // group is merged afterwards, which older files, having no project list, do not need for that look-up.
  doc.LoadRecords(a, v, mainList);
  h.ApplyMapView(doc.map);
  MergeProjectGroup();
  if (v >= 20170220) doc.crosses.ValidateAll(mainList);

  if (!starting) {
    OnZoneChange(doc.jobsite.zone);
    if (mainList.loadFailed) h.ChangeProjectBoringFolder();
    if (listLoaded) h.ShowGroupPanel();
  }
}

void CManagerApp::WriteProjectBody(ar::Archive& a) {
  IAppHost& h = host ? *host : gNoHost;
  if (doc.boringFolder.empty()) doc.boringFolder = mainList.folder;
  a.WriteString(doc.boringFolder);
  h.CaptureMapView(doc.map);
  doc.StoreRecords(a);
}

bool CManagerApp::SaveProject(const std::string& requested) {
  IAppHost& h = host ? *host : gNoHost;
  std::string path(ff::Trim(requested));
  if (!HasDvdExtension(path)) path.clear();
  bool fromDialog = false;
  if (path.empty()) {
    // An untitled project offers no folder: the window's dialog starts where projects were kept last.
    const std::string folder = !doc.projectFileName.empty() ? fs::path(doc.projectPath).parent_path().string()
                                                            : std::string();
    const auto chosen = h.AskSavePath(folder, fs::path(doc.projectPath).filename().string());
    if (!chosen) return false;
    path = *chosen;
    fromDialog = true;
  }

  bool ok = false;
  {
    ff::AtomicFile out(path);
    if (out.stream()) {
      try {
        ar::Archive a(out.stream(), ar::Archive::Mode::Store);
        a.WriteInt32(CManagerDoc::kVersion);
        WriteProjectBody(a);
        a.Close();
        ok = out.Commit();
      } catch (const ar::ArchiveError&) {
        ok = false;
      }
    }
  }
  if (!ok) {
    ShowMessage("ファイルの書込みに失敗しました。", MessageKind::Exclamation);
    return false;
  }
  if (fromDialog) {
    doc.projectPath = path;
    doc.projectFileName = fs::path(path).filename().string();
    h.AddRecentFile(path);
  }
  project.MarkClean();
  return true;
}

void CManagerApp::NewProjectCommand() {
  ListBatch batch(*this);
  doc.NewProject(Defaults());
  LoadMainList(settings.defaultBoringFolder, true);
  OnZoneChange(doc.jobsite.zone);
  project.ResetHistory();
}

// ---------------------------------------------------------------- transfer

fs::path CManagerApp::TargetProgram() const {
  std::string target = settings.targetPath;
#ifndef _WIN32
  // A Windows path ("C:\\...", the default of settings files written there) names nothing on this system: the
  // target counts as not set, so that the transfer asks for it.
  if (target.size() >= 2 && target[1] == ':' && std::isalpha(static_cast<unsigned char>(target[0]))) return {};
#endif
  // The stored path may use either separator (settings files written on Windows use "\\").
  std::replace(target.begin(), target.end(), '\\', '/');
  return target;
}

online::OnlineEnv CManagerApp::OnlineEnvironment() const {
  online::OnlineEnv env;
  env.programFolder = programFolder_;
  env.servers = online::LoadServerAddresses(programFolder_);
  env.secretKeyFile = secretKeyFile;
  return env;
}

DemEnvironment CManagerApp::DemEnv() {
  const DemProxy demProxy{proxy.UseProxyServer, proxy.UseIeProxy, proxy.UseAuth,   proxy.ProxyServer,
                          proxy.ProxyPort,      proxy.UserName,   proxy.PassWord};
  return DemEnvironment{programFolder_, settings.gsiLoginId, settings.gsiPassword, demProxy, &runner};
}

CManagerApp::TransferResult CManagerApp::Transfer() {
  // The window hands the export a progress window of its own; an error must not leave through the window's code
  // with that pointer still set.
  TransferResult result = TransferResult::ExportFailed;
  RunGuarded([&] { result = TransferSteps(); });
  return result;
}

CManagerApp::TransferResult CManagerApp::TransferSteps() {
  IAppHost& h = host ? *host : gNoHost;
  bool changed = false;
  const CManagerDoc before = doc;
  if (!h.EditTransferSettings(doc.exportSettings, changed)) return TransferResult::Cancelled;
  if (changed) project.Record("転送設定の変更", before);
  if (TargetProgram().empty()) {
    // First use: the target program is asked for before the export, which is written in any case.
    if (const auto chosen = h.AskTargetProgram(); chosen && !chosen->empty()) settings.targetPath = *chosen;
  }
  const fs::path folder = ExportFolder();
  // The export empties the folder only once what it needs has been read and downloaded: a cancel leaves the
  // previous export as it was. A folder that cannot be emptied fails the export, so that the previous export is
  // not taken for this one.
  const bool exported = exporter.ExportAll(folder, doc, mainList, soils, DemEnv());
  if (exporter.progress) exporter.progress->Finish();  // closed before the messages that follow
  if (!exported) {
    if (exporter.cancelled) {
      ShowMessage("キャンセルしました。", MessageKind::Information);
      return TransferResult::Cancelled;
    }
    if (exporter.loginMissing) h.OpenLoginDialog();
    return TransferResult::ExportFailed;
  }
  const fs::path target = TargetProgram();
  if (target.empty()) {
    ShowMessage("転送データを書き出しました。\nフォルダ名=" + folder.string() +
                "\n\n転送先プログラムが設定されていないため、起動していません。\n"
                "「設定」メニューの「環境設定」で転送先プログラムを設定してください。",
                MessageKind::Information);
    return TransferResult::Exported;
  }
  // The target gets the export folder, with its trailing separator, as one argument after "-DvBoring".
  const std::vector<std::string> args{"-DvBoring", (folder / "").string()};
  if (!runner.LaunchTarget(target, args, programFolder_)) {
    ShowMessage("転送先プログラムを起動できませんでした。\nファイル名=" + target.string() + "\n" +
                    ff::win::CRunExe::StartErrorText(runner.lastStartError) +
                    "\n\n転送データは書き出しました。\nフォルダ名=" + folder.string(),
                MessageKind::Exclamation);
    return TransferResult::Exported;
  }
  CExportDvData::WriteRunMarker(folder);
  ShowMessage("転送データを書き出し、転送先プログラムに渡しました。\nフォルダ名=" + folder.string() +
              "\nプログラム=" + target.string(),
              MessageKind::Information);
  return TransferResult::Launched;
}

// ---------------------------------------------------------------- import

CManagerApp::ImportResult CManagerApp::ImportCommand(const std::string& requested, ff::win::IProgress* progress,
                                                     int& failCount) {
  IAppHost& h = host ? *host : gNoHost;
  ListBatch batch(*this);
  failCount = 0;
  if (!doc.projectFileName.empty()) {
    ShowMessage("開いているファイルを閉じてから、実行してください。\n"
                "ファイルを閉じるには「ファイル」メニューの「新規作成」を選択します。");
    return ImportResult::NotRun;
  }
  std::string folder = requested;
  if (folder.empty()) {
    const auto chosen = h.AskImportFolder(settings.defaultBoringFolder);
    if (!chosen) return ImportResult::NotRun;
    folder = *chosen;
  }
  if (ShowMessage("ボーリングデータの取り込みを行います。よろしいですか？", MessageKind::Question,
                  MessageButtons::OkCancel) != MessageAnswer::Ok) {
    return ImportResult::NotRun;
  }
  if (CBoringFile::ListFileExists(folder) &&
      ShowMessage("取り込み済のデータが存在します。再度、取り込みを行いますか？", MessageKind::Question,
                  MessageButtons::YesNo) != MessageAnswer::Yes) {
    return ImportResult::NotRun;
  }
  if (CBoringImport::SubFolders(folder).empty()) {
    ShowMessage("ボーリングデータフォルダ内にフォルダが１つもありません。\n"
                "※ボーリングデータ(XML)は１つ下のフォルダに格納してください。");
    return ImportResult::NotRun;
  }

  CBoringImport import;
  import.progress = progress;
  lastImportErrors.clear();
  lastImportSaved = false;
  ListsChanging();
  mainList.Clear();
  if (import.ImportTree(folder, mainList, failCount)) {
    mainList.ComputePlaneCoordinates(1);
    // A folder whose list could not be written (with its message) does not become the default: it has no list.
    lastImportSaved = mainList.WriteToFolder(folder);
    if (lastImportSaved) settings.defaultBoringFolder = folder;
  }
  lastImportErrors = import.errors;
  // The list in memory is what a load of the new file would give: its folder, the added and project groups.
  mainList.folder = folder;
  MergeAddedGroup();
  mainList.EnsureProjectGroup();
  MergeProjectGroup();

  if (progress) progress->Finish();
  if (!import.errors.empty() &&
      ShowMessage("ボーリングデータの取り込み中に読み込めないデータがありました。\nエラーファイルを表示しますか？",
                  MessageKind::Question, MessageButtons::YesNo) == MessageAnswer::Yes) {
    h.OpenWithShell(CBoringImport::ErrorFilePath(folder).string());
  }
  return ImportResult::Imported;
}
