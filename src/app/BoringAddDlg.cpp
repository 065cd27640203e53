/*
 * Edits one boring list, either the added borings or the project's own, directly in the
 * application's data, with list() and group() choosing which. Borings come in from a folder or
 * from a download and pass through TakeImported, which drops duplicates; both ways of deleting
 * meet in DeleteRows, which also keeps the project's sections in step. Completed changes end in
 * AfterChange, which rebuilds the grid and signals the owner. Copies taken at construction let
 * Cancel put everything back. The download runs on a worker thread, and its windows are opened on
 * the dialog's thread while the worker waits.
 */
#include "BoringAddDlg.h"

#include <set>

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTableWidget>
#include <QVBoxLayout>
#include <thread>

#include "BoringCommands.h"
#include "app/KjImport.h"
#include "app/ManagerApp.h"
#include "ff/Err.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "ff/win/RunExe.h"
#include "section/Crossings.h"
#include "ui/ProgressDlg.h"

namespace fs = std::filesystem;
using ff::win::MessageAnswer;
using ff::win::MessageButtons;
using ff::win::MessageKind;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The flow's user interface when the flow runs on a worker thread: every window is opened on the window's thread
// and the worker waits for it.
class WorkerThreadUi : public online::IKjAddUi, public ff::win::IMessageSink {
 public:
  using Chooser = std::function<std::optional<fs::path>(const std::string&, const fs::path&)>;
  // The owner decides on which thread windows open, and must outlive this object. A chooser, when
  // given, replaces the folder dialog.
  WorkerThreadUi(QWidget* owner, Chooser chooser) : owner_(owner), chooser_(std::move(chooser)) {}

  // Runs f on the owner's thread and waits for it (directly when already there).
  template <typename F>
  void OnOwnerThread(F&& f) {
    // A blocking queued call to one's own thread would deadlock, so that case calls f directly.
    // From the worker, the owner's event loop must be running or the call never returns. Because
    // the caller waits until f has run, the lambdas below can write to its local variables by
    // reference.
    if (QThread::currentThread() == owner_->thread()) {
      f();
    } else {
      QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
  }

  // Returns an empty optional when the user closes the folder dialog without a choice.
  std::optional<fs::path> ChooseFolder(const std::string& title, const fs::path& start) override {
    std::optional<fs::path> folder;
    OnOwnerThread([&] {
      if (chooser_) {
        folder = chooser_(title, start);
      } else if (const QString chosen = ui::AskFolder(owner_, "borings", Q(title), Q(start.string()));
                 !chosen.isEmpty()) {
        folder = fs::path(chosen.toStdString());
      }
    });
    return folder;
  }

  std::unique_ptr<ff::win::IProgress> OpenProgress(const std::string& title) override {
    // Qt widgets may only be created on the GUI thread, so the dialog is made there; the wait in
    // OnOwnerThread guarantees that the pointer is set before it is wrapped for the worker.
    CProgressDlg* dialog = nullptr;
    OnOwnerThread([&] {
      dialog = new CProgressDlg(Q(title), owner_);
      dialog->SetPumpEvents(false);
      dialog->show();
    });
    // The window goes once the worker's last reports are shown.
    return std::make_unique<CProgressFromWorker>(dialog, true);
  }

  ff::win::IMessageSink& Messages() override { return *this; }

  MessageAnswer Show(const std::string& text, const std::string& caption, MessageKind kind,
                     MessageButtons buttons) override {
    // Overwritten by the lambda before the return, since OnOwnerThread waits for it.
    MessageAnswer answer = MessageAnswer::Cancel;
    OnOwnerThread([&] { answer = ff::win::ShowMessage(text, kind, buttons, caption); });
    return answer;
  }

 private:
  QWidget* owner_;
  Chooser chooser_;
};

}  // namespace

CBoringAddDlg::CBoringAddDlg(CManagerApp& app, Target target, QWidget* parent)
    : QDialog(parent), app_(app), target_(target) {
  setWindowTitle(target == Target::Added ? "追加ボーリングデータの設定" : "ボーリング");
  if (target == Target::Added) {
    app_.addedList.GetOrCreateAddedGroup();
  } else {
    app_.doc.borings.EnsureProjectGroup();
    crossesCopy_ = app_.doc.crosses;
  }
  // Copied after the group has been created above, so that merely opening the dialog doesn't look
  // like a change when accept() compares the two.
  listCopy_.Assign(list());
  lastFolder_ = app_.settings.lastAddFolder;

  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, 6, this);
  grid_->setHorizontalHeaderLabels({"ボーリング名", "緯度", "経度", "孔口標高", "ファイル名", "フルパス名"});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::MultiSelection);  // a click toggles one row
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);

  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("追加", this);
  auto* kunijiban = new QPushButton("KuniJiban から取得", this);
  auto* fromCatalog = new QPushButton("カタログから取得", this);
  auto* remove = new QPushButton("削除", this);
  auto* removeAll = new QPushButton("全削除", this);
  openFolder_ = new QPushButton("フォルダを開く", this);
  for (QPushButton* b : {add, kunijiban, fromCatalog, remove, removeAll, openFolder_}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("キャンセル", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] {
    std::error_code ec;
    // The remembered folder may have been removed since; the error_code form reports that as false
    // instead of throwing, and the dialog then opens without a start folder.
    const QString start = fs::is_directory(lastFolder_, ec) ? Q(lastFolder_.string()) : QString();
    const QString folder = ui::AskFolder(this, "borings", "読み込み先の指定", start);
    if (!folder.isEmpty()) AddFromFolder(folder.toStdString());
  });
  connect(kunijiban, &QPushButton::clicked, this, &CBoringAddDlg::AddFromKunijiban);
  connect(fromCatalog, &QPushButton::clicked, this, &CBoringAddDlg::AddFromCatalog);
  connect(remove, &QPushButton::clicked, this, &CBoringAddDlg::DeleteSelected);
  connect(removeAll, &QPushButton::clicked, this, &CBoringAddDlg::DeleteAll);
  connect(openFolder_, &QPushButton::clicked, this, [this] {
    const auto rows = SelectedRows();
    if (rows.empty()) return;
    // With several rows selected, the folder of the topmost one opens, as the set is in ascending
    // order.
    ff::win::CRunExe::OpenWithShellOrSay(
        fs::path(group()[static_cast<std::size_t>(*rows.begin())].xmlPath).parent_path().string());
  });
  connect(ok, &QPushButton::clicked, this, &CBoringAddDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CBoringAddDlg::reject);
  // Shift+click selects the range from the last selected row.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) {
    // The range is added to the rows already selected: with the anchor at 2, Shift+click on 5 adds
    // 2, 3, 4 and 5. Both ends are inserted, so the clicked row ends up selected even if the click
    // itself had just toggled it off.
    if ((QApplication::keyboardModifiers() & Qt::ShiftModifier) && anchorRow_ >= 0) {
      std::set<int> rows = SelectedRows();
      for (int r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r) rows.insert(r);
      SelectRows(rows);
    }
    // Every click moves the anchor, with or without Shift, so the next range starts from here.
    anchorRow_ = row;
  });
  connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] {
    UpdateButtons();
    emit selectionChanged();
  });
  resize(900, 480);
  Refresh();
}

CBoringAddDlg::~CBoringAddDlg() = default;

CBoringFile& CBoringAddDlg::list() {
  return target_ == Target::Added ? static_cast<CBoringFile&>(app_.addedList) : app_.doc.borings;
}

// Creates the group if it is absent, so callers always get a valid reference, even for an empty
// list.
CBoringGroup& CBoringAddDlg::group() {
  if (target_ == Target::Added) return app_.addedList.GetOrCreateAddedGroup();
  app_.doc.borings.EnsureProjectGroup();
  return *app_.doc.borings.ProjectGroup();
}

bool CBoringAddDlg::crossesChanged() const {
  // The target is tested first because crossesCopy_ is filled only for the project list.
  return target_ == Target::Project && app_.doc.crosses.NotEquals(crossesCopy_);
}

// Rebuilds the grid from the group, row r showing boring r. SelectedRows, DeleteRows and the
// folder button rely on that match, so the grid must not be sorted or filtered on its own.
void CBoringAddDlg::Refresh() {
  const CBoringGroup& g = group();
  grid_->clearSelection();
  grid_->setRowCount(static_cast<int>(g.size()));
  const auto number = [](double v, int decimals) {
    return ff::IsMissing(v) ? QString() : QString::number(v, 'f', decimals);
  };
  for (int r = 0; r < static_cast<int>(g.size()); ++r) {
    const CBoring& b = g[static_cast<std::size_t>(r)];
    const QString cells[] = {Q(b.name),
                             number(b.latLon.LatitudeDegrees(), 7),
                             number(b.latLon.LongitudeDegrees(), 7),
                             number(b.collarElevation, 3),
                             Q(fs::path(b.xmlPath).filename().string()),
                             Q(b.xmlPath)};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c >= 1 && c <= 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, c, item);
    }
  }
  // After a rebuild the old anchor could point at another boring or past the end; -1 makes the
  // next Shift+click an ordinary click.
  anchorRow_ = -1;
  UpdateButtons();
}

void CBoringAddDlg::UpdateButtons() { openFolder_->setEnabled(!SelectedRows().empty()); }

// The result is a set, so rows come out in ascending order, on which DeleteRows depends when it
// walks them backwards.
std::set<int> CBoringAddDlg::SelectedRows() const {
  std::set<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.insert(index.row());
  return rows;
}

void CBoringAddDlg::SelectRows(const std::set<int>& rows) {
  // Each selectRow would otherwise emit itemSelectionChanged and listeners would see partial
  // selections; the grid is silenced and one selectionChanged is sent at the end.
  QSignalBlocker block(grid_);
  grid_->clearSelection();
  for (int r : rows) grid_->selectRow(r);
  block.unblock();
  UpdateButtons();
  emit selectionChanged();
}

// The rebuild clears the selection, so listeners are told of that as well as of the changed list.
void CBoringAddDlg::AfterChange() {
  Refresh();
  emit listChanged();
  emit selectionChanged();
}

// Adds the imported borings to the group, comparing files by their full path text. Messages come
// last, when the grid already shows the result.
void CBoringAddDlg::TakeImported(const CBoringGroup& imported, const fs::path& folder, int failed) {
  CBoringGroup& g = group();
  // A file already in the list (a folder read or downloaded into twice) is not added a second time.
  std::set<std::string> listed;
  for (std::size_t i = 0; i < g.size(); ++i) listed.insert(g[i].xmlPath);
  int already = 0;
  for (std::size_t i = 0; i < imported.size(); ++i) {
    // insert reports false for a path already in the set, which also catches repeats within the
    // import: with a.xml listed, importing a.xml, b.xml and b.xml adds one boring and counts two
    // as already there.
    if (!listed.insert(imported[i].xmlPath).second) {
      ++already;
      continue;
    }
    g.Add(imported[i]);
  }
  lastFolder_ = folder;
  AfterChange();
  if (failed > 0) ff::win::ShowMessage(ff::Format("%d件のボーリングデータ(XML)を取得できませんでした。", failed));
  if (already > 0) {
    ff::win::ShowMessage(ff::Format("%d件のボーリングデータは既に一覧にあるため、追加しませんでした。", already),
                         ff::win::MessageKind::Information);
  }
}

void CBoringAddDlg::AddFromFolder(const fs::path& folder) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto imported = CFolderBoringImporter().ImportFolder(folder, 1);
  // Catching the error here also ensures that the override cursor is restored below; each
  // setOverrideCursor needs its matching restore.
  try {
    imported.group.ComputePlaneCoordinates(static_cast<std::uint32_t>(app_.doc.jobsite.zone));
  } catch (const ff::Err&) {
    // A damaged project zone: the borings keep no plane position until a zone is chosen.
  }
  // Restored before TakeImported, whose messages would otherwise appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  TakeImported(imported.group, folder, imported.failed);
}

void CBoringAddDlg::AddFromKunijiban() {
  const auto area = KjAreaOf(app_.doc.area);  // the flow itself tells the user when there is none
  // The UI object, agent, importer and outcome live on this stack frame and are used by the
  // worker, so the thread must be joined before the function returns.
  WorkerThreadUi ui(this, chooseFolder);
  online::CKunijibanAgent agent(app_.OnlineEnvironment(), std::make_shared<online::FetchPool>(), ui);
  agent.SetProxy(app_.proxy);
  agent.SetXmlPause(kunijibanPause);
  CFolderBoringImporter importer;
  online::KjAddOutcome outcome;
  // Read here, before the thread starts, so the worker gets a plain value and doesn't reach into
  // the document.
  const auto zone = static_cast<std::uint32_t>(app_.doc.jobsite.zone);

  // The download pauses between files and may take minutes: it runs on a worker thread while this window's loop
  // keeps the program painting; the dialog takes no input meanwhile.
  setEnabled(false);
  QEventLoop loop;
  std::thread worker([&] {
    // The worker writes outcome and this thread reads it only after join, so no lock is needed.
    outcome = online::AddBoringsFromKunijiban(agent, area, zone, lastFolder_, ui, importer);
    // Queued, because the flow may end before exec() has started: a direct quit() would then be
    // lost and the loop would run on, while a queued one waits for the loop.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // This loop also serves the worker's blocking calls for folders, progress and messages. Joining
  // first would leave both threads waiting for each other.
  loop.exec();
  worker.join();
  setEnabled(true);

  // The flow has told the user about the files it could not take; the list is told nothing twice.
  if (outcome.ran) TakeImported(outcome.group, outcome.folder, 0);
}

// Removes the given rows and, for the project list, updates the sections that use them. If that
// moves points of section lines in plan, the user chooses: Yes puts the points back at their
// former places, No accepts the move, and Cancel undoes the whole deletion.
void CBoringAddDlg::DeleteRows(const std::set<int>& rows) {
  CBoringGroup& g = group();
  const bool project = target_ == Target::Project;
  // What a キャンセル of the question below puts back, and the sections' plan lines before: a section that loses a
  // boring moves its lines' points in plan (they keep their distances along a shorter or other line).
  const CBoringGroup groupBefore = g;
  const dvboring::CCrossAry crossesBefore = app_.doc.crosses;
  // Has to be worked out before anything is removed, as the plans depend on the borings in the
  // main list.
  const std::vector<dvboring::SectionPlan> plansBefore =
      project ? dvboring::PlansOf(app_.doc.crosses, app_.mainList) : std::vector<dvboring::SectionPlan>{};
  std::vector<dvboring::RemovedBoring> removed;
  // Removing a row shifts those below it up by one. With rows 2 and 5, taking 5 first leaves 2 in
  // place; taking 2 first would turn 5 into 4 and delete the wrong boring.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {  // highest row first
    if (*it < 0 || *it >= static_cast<int>(g.size())) continue;
    // Index and name are recorded before RemoveAt, after which the same index refers to the next
    // boring.
    removed.push_back({0, *it, g[static_cast<std::size_t>(*it)].name});
    g.RemoveAt(*it);
  }
  if (project && !removed.empty()) {
    app_.doc.crosses.OnBoringsRemoved(removed);
    // Must come before the plans are computed again below, since they are read from the main list.
    app_.MergeProjectGroup();
    // The sections that remain with their plans before (a section left without borings is dropped, the others keep
    // their order, names and lines).
    const auto& after = app_.doc.crosses.crosses;
    std::vector<dvboring::SectionPlan> before(after.size());
    // Walks the old and the remaining sections together, moving j on only at a match. If B is
    // dropped from A, B, C, then A matches A, B fails against C, and C matches C, so before holds
    // the plans of A and C. This works only because the order is kept.
    for (std::size_t i = 0, j = 0; i < crossesBefore.crosses.size() && j < after.size(); ++i) {
      const dvboring::CCross& was = crossesBefore.crosses[i];
      if (was.name == after[j].name && was.lines == after[j].lines) before[j++] = plansBefore[i];
    }
    const std::vector<dvboring::MovedPoint> moved =
        dvboring::PointsMovedInPlan(app_.doc.crosses, before, dvboring::PlansOf(app_.doc.crosses, app_.mainList));
    if (!moved.empty()) {
      const MessageAnswer answer =
          ff::win::ShowMessage(CBoringCommands::MovedPointsQuestion(app_.doc.crosses, moved, "ボーリングを削除しません。"),
                               MessageKind::Question, MessageButtons::YesNoCancel);
      if (answer == MessageAnswer::Cancel) {
        // Borings and sections are restored together and the main list merged again, since
        // sections refer to borings by position. Only Refresh follows: the list is as it was, so
        // listChanged isn't sent.
        g = groupBefore;
        app_.doc.crosses = crossesBefore;
        app_.MergeProjectGroup();
        Refresh();
        return;
      }
      if (answer == MessageAnswer::Yes) dvboring::KeepPlanPlaces(app_.doc.crosses, moved);
    }
  }
  AfterChange();
}

void CBoringAddDlg::DeleteSelected() {
  const auto rows = SelectedRows();
  if (rows.empty()) {
    ff::win::ShowMessage("選択された行が１つもありません。\n選択後、再度実行してください。");
    return;
  }
  DeleteRows(rows);
}

// Goes through DeleteRows with every row, so sections are updated and moved points asked about
// just as for a selection. That later question can still cancel the deletion.
void CBoringAddDlg::DeleteAll() {
  if (ff::win::ShowMessage("全てのボーリングデータの削除を行います。よろしいですか？", MessageKind::Question,
                           MessageButtons::OkCancel) != MessageAnswer::Ok) {
    return;
  }
  std::set<int> rows;
  for (int r = 0; r < static_cast<int>(group().size()); ++r) rows.insert(r);
  DeleteRows(rows);
}

void CBoringAddDlg::accept() {
  // With an unchanged list, OK acts as Cancel: nothing is written and closed(false) is sent.
  if (list().Equals(listCopy_)) {
    reject();
    return;
  }
  list().WriteToFolder("");  // the added list goes to "AddBoring"; the project list has no folder of its own
  QDialog::accept();
  emit closed(true);
}

void CBoringAddDlg::reject() {
  // The data is put back before closed goes out, so receivers see the restored list. Sections are
  // restored only for the project, because for the added list their copy was never taken and would
  // overwrite the real ones.
  list().Assign(listCopy_);
  if (target_ == Target::Project) app_.doc.crosses = crossesCopy_;
  QDialog::reject();
  emit closed(false);
}
