/*
 * Connects the program's windows to the boring catalogue: edits and tests its settings, publishes
 * a folder of borings, finds those in the project's area and takes chosen ones into the project.
 * Opening, searching, publishing and taking run on a worker thread through RunBeside, which holds
 * its caller in a nested event loop, so the lines after it can use the result at once. The
 * commands open the catalogue first and simply return on null, because OpenCatalogOrSay has
 * already shown the message. In the pick dialog, row r of the grid stands for shown_[r], and its
 * signals carry positions to the boring-add dialog.
 */
#include "CatalogDlgs.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <future>
#include <thread>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "BoringAddDlg.h"
#include "app/KjImport.h"
#include "app/ManagerApp.h"
#include "boring/BoringImport.h"
#include "boring/BoringReader.h"
#include "catalog/Publish.h"
#include "ff/Err.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "ui/FileDialogs.h"
#include "ui/ProgressDlg.h"

namespace fs = std::filesystem;

namespace dvboring {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SayCatalogError(const catalog::CatalogError& e) {
  ff::win::ShowMessage(e.userText(), ff::win::MessageKind::Exclamation);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it on a throw as well, and copying is deleted because a copy would restore twice.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs work on a thread of its own while the window's loop keeps the program painting; owner takes no input
// meanwhile. What work throws is thrown here.
template <class F>
auto RunBeside(QWidget* owner, F work) -> decltype(work()) {
  using R = decltype(work());
  // The packaged task catches what work throws and keeps it in the future. An exception that left
  // the thread's function would end the program.
  std::packaged_task<R()> task(std::move(work));
  auto result = task.get_future();
  // The nested loop delivers events, and one of them may destroy owner. The QPointer then turns
  // null and the re-enabling below is skipped.
  QPointer<QWidget> guard(owner);
  // The earlier state is put back rather than plain true, so an owner that was already disabled
  // stays disabled.
  const bool wasEnabled = owner && owner->isEnabled();
  if (owner) owner->setEnabled(false);
  WaitCursor wait;
  QEventLoop loop;
  std::thread worker([&] {
    task();
    // The quit is posted to the thread that owns the loop. If work ends before exec() has started,
    // the event waits in the queue and ends the loop once it runs; a direct quit() at that moment
    // would be lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The worker may still be inside invokeMethod when the loop has ended, so it must be finished
  // before loop and task go out of scope. Destroying a std::thread that was not joined ends the
  // program.
  worker.join();
  if (guard) guard->setEnabled(wasEnabled);
  // Rethrows here, on the caller's thread, with the owner enabled again. The wait cursor is
  // restored while the stack unwinds, before the caller's handler shows a message.
  return result.get();
}

// Formats a date packed as year * 10000 + month * 100 + day, where zero parts are unknown.
// 20240517 gives "2024-05-17", 20240500 gives "2024-05", 20240000 gives "2024", and zero or a
// negative number gives an empty text.
QString YmdText(std::int32_t ymd) {
  if (ymd <= 0) return {};
  if (ymd % 10000 == 0) return QString::number(ymd / 10000);
  if (ymd % 100 == 0) return QString::asprintf("%04d-%02d", ymd / 10000, ymd / 100 % 100);
  return QString::asprintf("%04d-%02d-%02d", ymd / 10000, ymd / 100 % 100, ymd % 100);
}

}  // namespace

fs::path CatalogSettingsFile(const CManagerApp& app) { return app.programFolder() / catalog::kSettingsFileName; }

catalog::CatalogSettings LoadCatalogSettings(const CManagerApp& app) {
  catalog::CatalogSettings s;
  catalog::LoadSettings(s, CatalogSettingsFile(app), app.secretKeyFile);
  return s;
}

// Null means that the user has been told, so callers return without a message of their own. Only
// CatalogError is handled here; other exceptions go on to the caller.
std::unique_ptr<catalog::ICatalog> OpenCatalogOrSay(const CManagerApp& app, QWidget* parent) {
  try {
    // A server that does not answer takes up to its connection time-out: the window keeps painting meanwhile.
    const auto settings = LoadCatalogSettings(app);
    const fs::path folder = app.programFolder();
    // The worker gets copies of the settings and the folder, so it doesn't read app while the
    // window's loop is running.
    return RunBeside(parent, [settings, folder] { return catalog::OpenCatalog(settings, folder); });
  } catch (const catalog::CatalogError& e) {
    SayCatalogError(e);
    return nullptr;
  }
}

// The layer starts with ok false and each early way out returns it like that, so a caller can tell
// a failure from an area that holds no borings (ok true with an empty list).
CatalogLayer FindCatalogLayer(const CManagerApp& app, QWidget* parent) {
  CatalogLayer layer;
  const auto area = KjAreaOf(app.doc.area);
  if (!area) {
    ff::win::ShowMessage("現場の範囲が設定されていません。\n範囲を設定してからカタログのボーリングを表示してください。");
    return layer;
  }
  auto cat = OpenCatalogOrSay(app, parent);
  if (!cat) return layer;
  try {
    // The order is west, north, east, south; the four values are plain positional members, so a
    // swap would go unnoticed by the compiler.
    const catalog::Area where{area->west, area->north, area->east, area->south};
    const catalog::Found found =
        RunBeside(parent, [&] { return catalog::FindAtMost(*cat, where, catalog::kDefaultFindLimit); });
    for (const auto& e : found.entries) layer.lonLats.emplace_back(e.longitude, e.latitude);
    layer.limitReached = found.limitReached;
    // Set last, after the find and the copying of positions. A CatalogError thrown by the find
    // leaves it false.
    layer.ok = true;
  } catch (const catalog::CatalogError& e) {
    SayCatalogError(e);
  }
  return layer;
}

// Runs in order: open the catalogue, check the right to publish, ask for the folder, read or build
// its list, publish, report. The right is checked before the folder is asked for, so a user who
// may only read doesn't choose and import a folder in vain.
void PublishToCatalog(CManagerApp& app, QWidget* parent,
                      const std::function<std::optional<fs::path>()>& chooseFolder) {
  // Needed here for the batch size only; OpenCatalogOrSay loads the settings for itself.
  const auto settings = LoadCatalogSettings(app);
  auto cat = OpenCatalogOrSay(app, parent);
  if (!cat) return;
  try {
    if (!RunBeside(parent, [&cat] { return cat->CanPublish(); })) {
      ff::win::ShowMessage(catalog::ReadOnlyText(), ff::win::MessageKind::Information);
      return;
    }
  } catch (const catalog::CatalogError& e) {
    SayCatalogError(e);
    return;
  }
  std::optional<fs::path> chosen;
  // A given chooseFolder replaces the desktop's dialog entirely. An empty result from either one
  // leaves chosen unset, and the command ends without a message.
  if (chooseFolder) {
    chosen = chooseFolder();
  } else if (const QString f = ui::AskFolder(parent, "borings", "カタログへ登録するボーリングデータフォルダの指定",
                                            Q(app.settings.defaultBoringFolder));
             !f.isEmpty()) {
    chosen = fs::path(f.toStdString());
  }
  if (!chosen) return;
  // Made absolute and free of "." and ".." steps, so the list, the error file and the messages
  // name the same place whatever the current directory is.
  const std::string folder = fs::absolute(*chosen).lexically_normal().string();

  std::vector<std::string> errors;
  CBoringFile list;
  // The import runs when the folder has no list file or when the list doesn't read as Ok. A folder
  // with a readable list goes straight to publishing.
  if (!CBoringFile::ListFileExists(folder) ||
      list.ReadFile(CBoringFile::ListFilePath(folder)) != CBoringFile::ReadResult::Ok) {
    // Not imported yet: imported on the way, its list written into the folder as the import does.
    list.Clear();
    // Anything a failed read left in list was cleared above, so the list written below holds what
    // this import found.
    CBoringImport import;
    int failCount = 0;
    {
      CProgressDlg progress("ボーリングデータの取り込み", parent);
      import.progress = &progress;
      if (!import.ImportTree(folder, list, failCount)) {
        ff::win::ShowMessage("エラーファイルを書き込めません：" + CBoringImport::ErrorFilePath(folder).string());
      }
      // Leaves before WriteToFolder, so a cancelled import doesn't write a partial list that a
      // later run would take for a complete one.
      if (progress.Cancelled()) return;
    }
    list.folder = folder;
    if (!list.WriteToFolder(folder)) return;
    // Kept beyond the import object, so that these lines can go into the error file together with
    // those of publishing.
    errors = import.errors;
  }
  const auto files = catalog::FilesOfList(list);
  if (files.empty()) {
    ff::win::ShowMessage("登録するボーリングデータがありません：" + folder, ff::win::MessageKind::Information);
    return;
  }
  catalog::PublishResult result;
  try {
    CProgressDlg progress("カタログへ登録", parent);
    // Reports come from the worker thread here, while the window's thread is already handling
    // events in RunBeside.
    progress.SetPumpEvents(false);  // the loop of RunBeside shows the reports
    progress.show();
    CProgressFromWorker reports(&progress);
    catalog::PublishOptions options;
    options.batchSize = settings.batchSize;
    options.progress = &reports;
    // No owner is given, so nothing is disabled: disabling parent would also disable the progress
    // dialog under it. Capturing by reference is sound because RunBeside returns only after the
    // worker has ended.
    result = RunBeside(nullptr, [&] { return catalog::PublishFiles(*cat, files, options); });
    QApplication::processEvents();  // the last reports
  } catch (const catalog::CatalogError& e) {
    SayCatalogError(e);
    return;
  }
  // The import's errors come first, then those of publishing.
  errors.insert(errors.end(), result.errors.begin(), result.errors.end());
  // The error file is written only when publishing itself had errors. Without any, the call is
  // skipped and the flag is true, though nothing reads it in that case.
  const bool errorFileWritten = result.errors.empty() || catalog::WriteErrorFile(folder, errors);
  std::string text = ff::Format("%d件のボーリングをカタログに登録しました。", result.published);
  if (result.already > 0) text += ff::Format("\n%d件は登録済みでした。", result.already);
  if (!result.errors.empty()) {
    const std::string errorFile = CBoringImport::ErrorFilePath(folder).string();
    if (errorFileWritten) {
      text += ff::Format("\n%zu件のファイルは登録できませんでした（%s）。", result.errors.size(), errorFile.c_str());
    } else {
      // The file the lines would have gone to could not be written: they are shown here instead.
      text += ff::Format("\n%zu件のファイルは登録できませんでした（エラーファイルを書き込めません：%s）：",
                         result.errors.size(), errorFile.c_str());
      // At most ten lines keep the message box readable. With 13 errors, ten are listed and the
      // last line counts the other 3; with 10 or fewer no such line is added.
      const std::size_t shown = std::min<std::size_t>(result.errors.size(), 10);
      for (std::size_t i = 0; i < shown; ++i) text += "\n" + result.errors[i];
      if (shown < result.errors.size()) text += ff::Format("\nほか%zu件", result.errors.size() - shown);
    }
  }
  if (result.cancelled) text += "\n中止したため、残りのファイルは登録していません。";
  // The information icon is for a run with neither errors nor a cancel. Borings that were already
  // in the catalogue don't count as a problem.
  ff::win::ShowMessage(text, result.errors.empty() && !result.cancelled ? ff::win::MessageKind::Information
                                                                         : ff::win::MessageKind::Exclamation);
}

// --- settings -----------------------------------------------------------------------------------------------

CCatalogSettingsDlg::CCatalogSettingsDlg(CManagerApp& app, QWidget* parent) : QDialog(parent), app_(app) {
  setWindowTitle("カタログの設定");
  loaded_ = LoadCatalogSettings(app);
  const auto& s = loaded_;
  auto* layout = new QVBoxLayout(this);
  kind_ = new QButtonGroup(this);
  auto* local = new QRadioButton("ローカルのファイル(&L)", this);
  auto* server = new QRadioButton("サーバー（PostgreSQL / PostGIS）(&S)", this);
  // The ids carry meaning: UpdateEnabled and Fields take 1 as the server and anything else as the
  // local file.
  kind_->addButton(local, 0);
  kind_->addButton(server, 1);
  (s.kind == catalog::CatalogSettings::Kind::Server ? server : local)->setChecked(true);

  layout->addWidget(local);
  auto* localForm = new QFormLayout;
  localFile_ = new QLineEdit(Q(s.localFile), this);
  localFile_->setPlaceholderText(Q((app.programFolder() / catalog::kLocalFileName).string()));
  localForm->addRow("ファイル:", localFile_);
  layout->addLayout(localForm);

  layout->addWidget(server);
  auto* form = new QFormLayout;
  host_ = new QLineEdit(Q(s.server.host), this);
  port_ = new QSpinBox(this);
  // The range must come before the value, because a spin box starts with 0 to 99 and cuts a value
  // to its current range: 5432 would become 99. The same holds for the batch size below.
  port_->setRange(1, 65535);
  port_->setValue(s.server.port);
  database_ = new QLineEdit(Q(s.server.database), this);
  user_ = new QLineEdit(Q(s.server.user), this);
  password_ = new QLineEdit(Q(s.server.password), this);
  password_->setEchoMode(QLineEdit::Password);
  tls_ = new QComboBox(this);
  for (const auto& m : catalog::TlsModes()) tls_->addItem(Q(m));
  // The box can't be edited, so a stored mode that isn't among its items changes nothing and the
  // first item stays current. Fields would then return that first item.
  tls_->setCurrentText(Q(s.server.tlsMode));
  // Names for tests and accessibility.
  local->setObjectName("local");
  server->setObjectName("server");
  localFile_->setObjectName("localFile");
  host_->setObjectName("host");
  port_->setObjectName("port");
  database_->setObjectName("database");
  user_->setObjectName("user");
  password_->setObjectName("password");
  tls_->setObjectName("tls");
  form->addRow("ホスト(&H):", host_);
  form->addRow("ポート(&P):", port_);
  form->addRow("データベース(&D):", database_);
  form->addRow("ユーザー名(&U):", user_);
  form->addRow("パスワード(&W):", password_);
  form->addRow("TLS(&T):", tls_);
  layout->addLayout(form);

  auto* common = new QFormLayout;
  batch_ = new QSpinBox(this);
  batch_->setRange(1, 100000);
  batch_->setValue(s.batchSize);
  common->addRow("登録の単位（件/トランザクション）:", batch_);
  layout->addLayout(common);

  auto* buttons = new QHBoxLayout;
  auto* test = new QPushButton("接続テスト(&C)", this);
  buttons->addWidget(test);
  buttons->addStretch(1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setText("OK");
  box->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  buttons->addWidget(box);
  layout->addLayout(buttons);
  connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });
  connect(box, &QDialogButtonBox::accepted, this, &CCatalogSettingsDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(kind_, &QButtonGroup::idClicked, this, [this](int) { UpdateEnabled(); });
  // idClicked comes only from the user's clicks, not from the setChecked above, so the first state
  // has to be set by hand.
  UpdateEnabled();
}

// Only greys fields out. Their text stays, so switching between the two kinds loses no input.
void CCatalogSettingsDlg::UpdateEnabled() {
  const bool server = kind_->checkedId() == 1;
  localFile_->setEnabled(!server);
  for (QWidget* w : std::initializer_list<QWidget*>{host_, port_, database_, user_, password_, tls_}) {
    w->setEnabled(server);
  }
}

// Starts from loaded_ and overwrites what the dialog has fields for, for both kinds at once, so
// saving as local keeps the server's values too.
catalog::CatalogSettings CCatalogSettingsDlg::Fields() const {
  catalog::CatalogSettings s = loaded_;
  s.kind = kind_->checkedId() == 1 ? catalog::CatalogSettings::Kind::Server : catalog::CatalogSettings::Kind::Local;
  s.localFile = localFile_->text().trimmed().toStdString();
  s.server.host = host_->text().trimmed().toStdString();
  s.server.port = port_->value();
  s.server.database = database_->text().trimmed().toStdString();
  s.server.user = user_->text().trimmed().toStdString();
  // Not trimmed, unlike the other texts, because a space at either end can belong to a password.
  s.server.password = password_->text().toStdString();
  s.server.tlsMode = tls_->currentText().toStdString();
  s.batchSize = batch_->value();
  return s;
}

// Tries the values as they stand in the fields, saved or not, and saves nothing. Success and
// failure both end in one message, whose text is also returned.
QString CCatalogSettingsDlg::TestConnection() {
  std::string text;
  ff::win::MessageKind kind = ff::win::MessageKind::Information;
  try {
    const auto fields = Fields();
    const fs::path folder = app_.programFolder();
    text = RunBeside(this, [fields, folder] {
      // The catalogue is opened, asked and closed within the worker, so this connection lives only
      // as long as the test.
      auto cat = catalog::OpenCatalog(fields, folder);
      std::string t = ff::Format("接続できました。\n%s\nボーリング %lld件", cat->Describe().c_str(),
                                 static_cast<long long>(cat->Count()));
      t += cat->CanPublish() ? "\n登録と閲覧ができます。" : "\n閲覧のみできます（登録の権限がありません）。";
      return t;
    });
  } catch (const catalog::CatalogError& e) {
    text = e.userText();
    kind = ff::win::MessageKind::Exclamation;
  }
  ff::win::ShowMessage(text, kind);
  return Q(text);
}

// The dialog closes only when the settings were saved. A missing host or database, or a failed
// save, shows a message and leaves it open with the input kept. For the local kind an empty file
// name is accepted.
void CCatalogSettingsDlg::accept() {
  const auto s = Fields();
  if (s.kind == catalog::CatalogSettings::Kind::Server && (s.server.host.empty() || s.server.database.empty())) {
    ff::win::ShowMessage("サーバーのホストとデータベースを入力してください。");
    return;
  }
  if (!catalog::SaveSettings(s, CatalogSettingsFile(app_), app_.secretKeyFile)) {
    ff::win::ShowMessage("カタログの設定を保存できません：" + CatalogSettingsFile(app_).string());
    return;
  }
  QDialog::accept();
}

// --- pick -----------------------------------------------------------------------------------------------------

CCatalogPickDlg::CCatalogPickDlg(std::vector<catalog::Entry> entries, const QString& where, bool canPublish,
                                 QWidget* parent)
    : QDialog(parent), all_(std::move(entries)) {
  setWindowTitle("カタログから取得");
  auto* layout = new QVBoxLayout(this);
  auto* whereLabel = new QLabel(where + (canPublish ? QString() : QString("（閲覧のみ）")), this);
  layout->addWidget(whereLabel);
  auto* filters = new QHBoxLayout;
  yearFrom_ = new QSpinBox(this);
  yearTo_ = new QSpinBox(this);
  for (QSpinBox* y : {yearFrom_, yearTo_}) {
    // The special text is shown at the minimum, so 0 reads as "指定なし" and is what Refill passes on
    // for a year that is not limited.
    y->setRange(0, 2999);
    y->setSpecialValueText("指定なし");
  }
  text_ = new QLineEdit(this);
  text_->setPlaceholderText("名前・調査名");
  filters->addWidget(new QLabel("調査年:", this));
  filters->addWidget(yearFrom_);
  filters->addWidget(new QLabel("〜", this));
  filters->addWidget(yearTo_);
  filters->addWidget(new QLabel("検索:", this));
  filters->addWidget(text_, 1);
  layout->addLayout(filters);

  grid_ = new QTableWidget(0, 8, this);
  grid_->setHorizontalHeaderLabels({"ボーリング名", "調査名", "調査開始", "緯度", "経度", "孔口標高", "掘進長", "登録者"});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);
  limit_ = new QLabel(this);
  limit_->setStyleSheet("color: #b00000;");
  limit_->setWordWrap(true);
  limit_->hide();
  layout->addWidget(limit_);

  auto* buttons = new QHBoxLayout;
  count_ = new QLabel(this);
  buttons->addWidget(count_);
  auto* all = new QPushButton("全て選択", this);
  buttons->addWidget(all);
  buttons->addStretch(1);
  auto* ok = new QPushButton("追加", this);
  auto* cancel = new QPushButton("キャンセル", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(all, &QPushButton::clicked, grid_, &QTableWidget::selectAll);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(yearFrom_, &QSpinBox::valueChanged, this, [this] { Refill(); });
  connect(yearTo_, &QSpinBox::valueChanged, this, [this] { Refill(); });
  connect(text_, &QLineEdit::textChanged, this, [this] { Refill(); });
  // Also runs when Refill clears a selection, so listeners then receive an empty list and can drop
  // their marks.
  connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] {
    std::vector<std::pair<double, double>> picked;
    for (const auto& e : selected()) picked.emplace_back(e.longitude, e.latitude);
    emit pickedChanged(picked);
  });
  resize(900, 480);
  // Fills the grid for the first time. No one outside can be connected to shownChanged yet, so the
  // opener has to supply the first positions itself.
  Refill();
}

// A setter that changes its field already triggers Refill, so listeners may see steps in between.
// The last call makes sure of one refill with all three values, even when none of them changed.
void CCatalogPickDlg::SetFilter(int yearFrom, int yearTo, const QString& text) {
  yearFrom_->setValue(yearFrom);
  yearTo_->setValue(yearTo);
  text_->setText(text);
  Refill();
}

// Rebuilds shown_ from all_ and then the grid from shown_, row for row. Sorting the grid by itself
// would break this pairing, on which selected() depends.
void CCatalogPickDlg::Refill() {
  boringtable::Filter f;
  f.yearFrom = yearFrom_->value();
  f.yearTo = yearTo_->value();
  f.text = text_->text().toStdString();
  shown_ = catalog::Filtered(all_, f);
  // Selected row numbers would now point at other entries, so the selection is dropped rather than
  // carried over.
  grid_->clearSelection();
  grid_->setRowCount(static_cast<int>(shown_.size()));
  const auto number = [](double v, int decimals) {
    // A missing value gives an empty cell instead of a number that could be taken for a
    // measurement.
    return ff::IsMissing(v) ? QString() : QString::number(v, 'f', decimals);
  };
  for (int r = 0; r < static_cast<int>(shown_.size()); ++r) {
    const auto& e = shown_[static_cast<std::size_t>(r)];
    const QString cells[] = {Q(e.name),         Q(e.surveyName),           YmdText(e.surveyStart),
                             number(e.latitude, 7), number(e.longitude, 7), number(e.collarElevation, 3),
                             number(e.totalLength, 2), Q(e.publishedBy)};
    for (int c = 0; c < 8; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Columns 3 to 6 are latitude, longitude, collar elevation and total length; the condition
      // must follow any change to the columns.
      if (c >= 3 && c <= 6) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership and deletes the item that was in the cell before.
      grid_->setItem(r, c, item);
    }
  }
  grid_->resizeColumnsToContents();
  count_->setText(QString("%1件 / %2件").arg(shown_.size()).arg(all_.size()));
  std::vector<std::pair<double, double>> positions;
  for (const auto& e : shown_) positions.emplace_back(e.longitude, e.latitude);
  emit shownChanged(positions);
}

void CCatalogPickDlg::ShowLimitReached(std::size_t limit) {
  limit_->setText(QString::fromStdString(catalog::LimitReachedText(limit)));
  limit_->show();
}

std::vector<catalog::Entry> CCatalogPickDlg::selected() const {
  std::vector<catalog::Entry> out;
  // The set puts the rows in ascending order, so the result follows the grid and not the order of
  // the clicks.
  std::set<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.insert(index.row());
  for (int r : rows) out.push_back(shown_[static_cast<std::size_t>(r)]);
  return out;
}

}  // namespace dvboring

// --- the boring-add dialog's catalogue source ---------------------------------------------------------------------

void CBoringAddDlg::AddFromCatalog() {
  // Finds the area's catalogue borings, lets the user choose, copies the chosen ones into the
  // Download folder and hands them to TakeImported like an import. Until that last call only files
  // and map marks change, so the early returns add no borings.
  const auto area = KjAreaOf(app_.doc.area);
  if (!area) {
    ff::win::ShowMessage("現場の範囲が設定されていません。\n範囲を設定してから実行してください。");
    return;
  }
  auto cat = dvboring::OpenCatalogOrSay(app_, this);
  if (!cat) return;
  std::vector<catalog::Entry> entries;
  bool canPublish = false, limitReached = false;
  try {
    const catalog::Area where{area->west, area->north, area->east, area->south};
    // One worker call fetches the entries and the right to publish. If either request throws, the
    // handler returns before the entries are used.
    dvboring::RunBeside(this, [&] {
      catalog::Found found = catalog::FindAtMost(*cat, where, findLimit);
      entries = std::move(found.entries);
      limitReached = found.limitReached;
      canPublish = cat->CanPublish();
    });
  } catch (const catalog::CatalogError& e) {
    ff::win::ShowMessage(e.userText(), ff::win::MessageKind::Exclamation);
    return;
  }
  if (entries.empty()) {
    ff::win::ShowMessage("現場の範囲にカタログのボーリングはありません。", ff::win::MessageKind::Information);
    return;
  }
  // The area's catalogue borings stay on the map while this dialog is open; the pick dialog narrows them.
  std::vector<std::pair<double, double>> positions;
  for (const auto& e : entries) positions.emplace_back(e.longitude, e.latitude);
  emit catalogShown(positions);
  std::vector<catalog::Entry> chosen;
  if (limitReached) emit catalogLimitReached(findLimit);
  // A given pickFromCatalog chooses in place of the dialog, which is then not created.
  if (pickFromCatalog) {
    chosen = pickFromCatalog(entries);
  } else {
    dvboring::CCatalogPickDlg pick(entries, QString::fromStdString(cat->Describe()), canPublish, this);
    if (limitReached) pick.ShowLimitReached(findLimit);
    connect(&pick, &dvboring::CCatalogPickDlg::shownChanged, this, &CBoringAddDlg::catalogShown);
    connect(&pick, &dvboring::CCatalogPickDlg::pickedChanged, this, &CBoringAddDlg::catalogPicked);
    emit catalogShown(positions);
    const bool accepted = pick.exec() == QDialog::Accepted;
    if (accepted) chosen = pick.selected();
    // Cuts the dialog's signals before the map is reset, so a late one can't undo the two resets
    // below: all positions of the area again, and none picked.
    pick.disconnect(this);
    emit catalogShown(positions);
    emit catalogPicked({});
    emit selectionChanged();
  }
  // Covers a cancelled dialog as well as one accepted with no row selected.
  if (chosen.empty()) return;

  const fs::path folder = app_.programFolder() / "Download";
  catalog::TakeResult taken;
  try {
    taken = dvboring::RunBeside(this, [&] { return catalog::TakeIntoFolder(*cat, chosen, folder); });
  } catch (const catalog::CatalogError& e) {
    ff::win::ShowMessage(e.userText(), ff::win::MessageKind::Exclamation);
    return;
  }
  CBoringGroup imported;
  // Adds up two kinds of failure: borings that could not be taken, and files taken whose header
  // doesn't read. Two of the first and one of the second give 3.
  int failed = static_cast<int>(taken.failed.size());
  for (const auto& path : taken.paths) {
    // An empty path names no file, so it is passed over without raising the count here.
    if (path.empty()) continue;
    auto boring = std::make_unique<CBoring>();
    if (ReadBoringHeader(path, *boring)) {
      boring->sourceKind = 1;
      imported.Add(std::move(boring));
    } else {
      ++failed;
    }
  }
  try {
    imported.ComputePlaneCoordinates(static_cast<std::uint32_t>(app_.doc.jobsite.zone));
  } catch (const ff::Err&) {
    // A damaged project zone: the borings keep no plane position until a zone is chosen.
  }
  TakeImported(imported, lastFolder_, failed);
}
