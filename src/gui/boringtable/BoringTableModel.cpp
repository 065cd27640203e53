/*
 * Turns a list of borings into sorted, filtered view rows and merges in details that threads read
 * meanwhile. rows_ holds the list, order_ the sorted list indices and shown_ those of them that
 * pass the filter; Rebuild derives the last two, and data() finds a view row's boring through
 * shown_. SetRows starts a Reader, whose batches come back through TakeDetails in the model's
 * thread. Each change of shown_ runs in the order rowsAboutToBeRebuilt, beginResetModel, Rebuild,
 * endResetModel, rowsRebuilt, so that listeners can save state by the old rows and restore it by
 * the new.
 */
#include "boringtable/BoringTableModel.h"

#include <QColor>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_set>

using boringtable::Column;
using boringtable::Details;
using boringtable::Row;

namespace {
constexpr int kColumns = static_cast<int>(Column::Count);

bool NumberColumn(Column c) {
  return c == Column::Elevation || c == Column::Length || c == Column::DeepestN || c == Column::Layers;
}
}  // namespace

/// The background read: one thread per core takes the next file not yet taken, so the files are read in list order
/// about as fast as the cores allow. A file shown by several rows is read once and its details go to each of them.
/// What was read is gathered and posted to the model's thread about three times a second (not once per thread or
/// per file), since the model may rebuild its shown rows for each batch.
struct CBoringTableModel::Reader {
  // A file path with the list indices of the rows that show it. rows must not be empty, since Run
  // takes its back(); SetRows adds an index right after it makes a job.
  struct Job {
    std::string path;
    std::vector<std::int32_t> rows;
  };
  using Clock = std::chrono::steady_clock;

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next{0};
  std::vector<Job> jobs;
  std::mutex mutex;  // guards batch and last
  std::vector<std::pair<std::int32_t, Details>> batch;
  Clock::time_point last = Clock::now();
  QPointer<CBoringTableModel> target;
  // The model's generation_ at the start of this read, sent back with each batch so that
  // TakeDetails can tell late batches from current ones.
  int generation = 0;
  std::vector<std::thread> threads;

  Reader(CBoringTableModel* model, int forGeneration, std::vector<Job> files)
      : jobs(std::move(files)), target(model), generation(forGeneration) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The smallest of the three limits wins: 16 cores and 3 files give 3 threads, 16 cores and 500
    // files give 8.
    const std::size_t count = std::min<std::size_t>({cores, jobs.size(), kMaxThreads});
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back([this] { Run(); });
  }
  ~Reader() {
    // A thread looks at stop only between files, so the join waits for the files being read at
    // that moment. The joins must come before the members go, because the threads use them.
    stop = true;
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }

 private:
  static constexpr std::size_t kMaxThreads = 8;

  void Run() {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      // Each call hands out a different index, so no two threads read the same job. Indices past
      // the end only tell a thread to leave the loop.
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= jobs.size()) break;
      const Job& job = jobs[k];
      Row r;
      r.xmlPath = job.path;
      // Read before the lock is taken, so that a slow file does not hold up the other threads.
      boringtable::ReadDetails(r);
      const std::lock_guard<std::mutex> lock(mutex);
      // All rows but the last get a copy and the last gets the original: for rows {4, 9}, row 4 is
      // copied to and row 9 moved to.
      for (std::size_t i = 0; i + 1 < job.rows.size(); ++i) batch.emplace_back(job.rows[i], r.details);
      batch.emplace_back(job.rows.back(), std::move(r.details));
      if (Clock::now() - last > std::chrono::milliseconds(300)) PostLocked();
    }
    // Details gathered since the last post would otherwise never arrive. Each thread does this as
    // it runs out of jobs; one that finds the batch empty posts nothing.
    const std::lock_guard<std::mutex> lock(mutex);
    PostLocked();
  }

  void PostLocked() {
    last = Clock::now();
    if (batch.empty()) return;
    // Queued, so TakeDetails runs from the event loop of the model's thread and the readers never
    // touch rows_ themselves. The lambda is mutable because it moves the batch on.
    QMetaObject::invokeMethod(
        target.data(),
        [t = target, g = generation, b = std::move(batch)]() mutable {
          if (t) t->TakeDetails(g, std::move(b));
        },
        Qt::QueuedConnection);
    batch.clear();
  }
};

CBoringTableModel::CBoringTableModel(QObject* parent) : QAbstractTableModel(parent) {}

CBoringTableModel::~CBoringTableModel() { StopReading(); }

// Blocks until the reader's threads have ended. Details not yet posted are lost, but batches
// already queued are still taken, as generation_ stays the same.
void CBoringTableModel::StopReading() { reader_.reset(); }

void CBoringTableModel::SetRows(std::vector<Row> rows, bool readDetails) {
  // The old reader is stopped first, and the new generation makes TakeDetails drop any of its
  // batches still in the queue. Their row numbers belong to the old list.
  StopReading();
  ++generation_;
  emit rowsAboutToBeRebuilt();
  beginResetModel();
  rows_ = std::move(rows);
  detailsRead_ = 0;
  // One job per file not read yet, with every row that shows it, in list order.
  std::vector<Reader::Job> jobs;
  // Maps a path to its place in jobs. If rows 0 and 5 show a.xml and row 2 shows b.xml, jobs
  // becomes {a.xml, {0, 5}}, {b.xml, {2}}.
  std::unordered_map<std::string, std::size_t> jobOfPath;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& r = rows_[i];
    if (!r.details.read) {
      if (const auto it = store_.find(r.xmlPath); it != store_.end()) {
        r.details = it->second;
        r.UpdateSearchKey();
      }
    }
    if (r.details.read) {
      ++detailsRead_;
    } else if (readDetails) {
      const auto [it, added] = jobOfPath.try_emplace(r.xmlPath, jobs.size());
      if (added) jobs.push_back({r.xmlPath, {}});
      jobs[it->second].rows.push_back(static_cast<std::int32_t>(i));
    }
  }
  // With no read to wait for, every row counts as read, so readingDetails() is false and the
  // progress below is complete.
  if (!readDetails) detailsRead_ = static_cast<int>(rows_.size());
  ForgetRanks(true, true);
  searchTextSet_ = false;
  Rebuild(true);
  endResetModel();
  emit rowsRebuilt();
  // Started last, when rows_ is in its final order, because the jobs refer to rows by index.
  if (!jobs.empty()) reader_ = std::make_unique<Reader>(this, generation_, std::move(jobs));
  emit detailsProgress(detailsRead_, static_cast<int>(rows_.size()));
}

void CBoringTableModel::TakeDetails(int generation, std::vector<std::pair<std::int32_t, Details>> batch) {
  if (generation != generation_) return;  // rows replaced since the read started
  for (auto& [i, details] : batch) {
    if (i < 0 || i >= static_cast<std::int32_t>(rows_.size())) continue;
    Row& r = rows_[static_cast<std::size_t>(i)];
    // The store takes its copy before the details are moved into the row.
    store_[r.xmlPath] = details;
    r.details = std::move(details);
    r.UpdateSearchKey();
    ++detailsRead_;
  }
  ForgetRanks(true, false);
  searchTextSet_ = false;
  // Only a filter or sort that depends on details can change which rows are shown or their order.
  // Otherwise a dataChanged is enough, which spares the view a reset and keeps its selection.
  if (filter_.UsesDetails() || SortUsesDetails()) {
    emit rowsAboutToBeRebuilt();
    beginResetModel();
    Rebuild(SortUsesDetails());
    endResetModel();
    emit rowsRebuilt();
  } else if (!shown_.empty()) {
    emit dataChanged(index(0, 0), index(static_cast<int>(shown_.size()) - 1, kColumns - 1));
  }
  emit detailsProgress(detailsRead_, static_cast<int>(rows_.size()));
}

// ForgetRanks lists the same five columns. A new column filled from details belongs in both, or it
// would keep being sorted by old values.
bool CBoringTableModel::SortUsesDetails() const {
  return sortColumn_ == Column::Survey || sortColumn_ == Column::Start || sortColumn_ == Column::End ||
         sortColumn_ == Column::DeepestN || sortColumn_ == Column::Layers;
}

// The ranks serve both directions, since Rebuild passes ascending_ separately; reversing a sort
// does not work them out again.
const std::vector<std::uint32_t>& CBoringTableModel::RanksOf(Column column) {
  const auto c = static_cast<std::size_t>(column);
  if (!ranksSet_[c]) {
    ranks_[c] = boringtable::SortRanks(rows_, column);
    ranksSet_[c] = true;
  }
  return ranks_[c];
}

// Both flags together clear every column, details alone the five detail columns, and inArea alone
// just the in-area column.
void CBoringTableModel::ForgetRanks(bool details, bool inArea) {
  for (int c = 0; c < kColumns; ++c) {
    const auto column = static_cast<Column>(c);
    const bool detail = column == Column::Survey || column == Column::Start || column == Column::End ||
                        column == Column::DeepestN || column == Column::Layers;
    if ((details && inArea) || (details && detail) || (inArea && column == Column::InArea)) {
      ranksSet_[static_cast<std::size_t>(c)] = false;
      ranks_[static_cast<std::size_t>(c)] = {};
    }
  }
}

void CBoringTableModel::Rebuild(bool resort) {
  // Without resort the old order_ is reused, which makes a filter change cheap. A size that
  // differs from rows_ forces a new order, because the old indices would not fit.
  if (resort || order_.size() != rows_.size()) {
    if (sortColumn_ == Column::Count) {
      order_.resize(rows_.size());
      for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::int32_t>(i);
    } else {
      order_ = boringtable::OrderOfRanks(RanksOf(sortColumn_), ascending_);
    }
  }
  // The search keys in one buffer, made again only after they changed.
  if (!searchTextSet_) {
    searchText_ = boringtable::SearchText(rows_);
    searchTextSet_ = true;
  }
  shown_ = boringtable::Apply(rows_, order_, filter_, searchText_);
}

void CBoringTableModel::SetFilter(const boringtable::Filter& filter) {
  emit rowsAboutToBeRebuilt();
  beginResetModel();
  filter_ = filter;
  Rebuild(false);
  endResetModel();
  emit rowsRebuilt();
}

void CBoringTableModel::UpdateInArea(const boringtable::AreaTest& inArea) {
  bool changed = false;
  // UpdateInArea stands on the left of || so that it runs for every row; the other way round, the
  // loop would stop updating after the first change.
  for (Row& r : rows_) changed = r.UpdateInArea(inArea) || changed;
  if (!changed) return;
  ForgetRanks(false, true);
  if (filter_.onlyInArea || sortColumn_ == Column::InArea) {
    emit rowsAboutToBeRebuilt();
    beginResetModel();
    Rebuild(sortColumn_ == Column::InArea);
    endResetModel();
    emit rowsRebuilt();
  } else if (!shown_.empty()) {
    // Announces just the last column, so this depends on InArea standing last in Column.
    emit dataChanged(index(0, kColumns - 1), index(static_cast<int>(shown_.size()) - 1, kColumns - 1));
  }
}

void CBoringTableModel::sort(int column, Qt::SortOrder order) {
  // A column out of range, such as the -1 of a header without a sort section, becomes
  // Column::Count and so restores the list order.
  const Column c = column >= 0 && column < kColumns ? static_cast<Column>(column) : Column::Count;
  const bool ascending = order == Qt::AscendingOrder;
  if (c == sortColumn_ && ascending == ascending_ && order_.size() == rows_.size()) return;
  emit rowsAboutToBeRebuilt();
  beginResetModel();
  sortColumn_ = c;
  ascending_ = ascending;
  Rebuild(true);
  endResetModel();
  emit rowsRebuilt();
}

int CBoringTableModel::ViewRowOf(int group, int index) const {
  const std::vector<int> rows = ViewRowsOf({{group, index}});
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> CBoringTableModel::ViewRowsOf(const std::vector<std::pair<int, int>>& borings) const {
  std::vector<int> out;
  if (borings.empty()) return out;
  // Packs both numbers into 64 bits: group 1, index 2 gives 0x0000000100000002. The cast of the
  // index to 32 bits keeps a negative one from spilling into the group's half.
  const auto key = [](int g, int i) { return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(g)) << 32) | static_cast<std::uint32_t>(i); };
  std::unordered_set<std::uint64_t> wanted;
  wanted.reserve(borings.size());
  for (const auto& [g, i] : borings) wanted.insert(key(g, i));
  for (std::size_t v = 0; v < shown_.size(); ++v) {
    const Row& r = rows_[static_cast<std::size_t>(shown_[v])];
    if (wanted.count(key(r.group, r.index))) out.push_back(static_cast<int>(v));
  }
  return out;
}

int CBoringTableModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent gets 0.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int CBoringTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CBoringTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
  const Row& r = RowAt(index.row());
  const auto c = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // A file that cannot be read in full shows none of its details, and says so.
      if (r.details.failed && c == Column::Survey) return QString("（読み込めません）");
      return QString::fromStdString(boringtable::CellText(r, c));
    case Qt::ForegroundRole:
      if (r.details.failed && c == Column::Survey) return QColor(192, 0, 0);
      return {};
    case Qt::TextAlignmentRole:
      if (NumberColumn(c)) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      if (c == Column::InArea || c == Column::Start || c == Column::End) return QVariant::fromValue(Qt::AlignCenter);
      return {};
    case Qt::ToolTipRole:
      if (r.details.failed) {
        return QString("XMLファイルを最後まで読み込めません：%1\n%2")
            .arg(QString::fromStdString(r.xmlPath), QString::fromStdString(r.details.failure));
      }
      if (c == Column::Name && r.details.datum == geo::Datum::Tokyo) {
        // The file's position is in the old Tokyo datum; the table, the map and the export use it in JGD2011.
        return QString::fromStdString(r.name) + "\n測地系：" + geo::DatumName(r.details.datum) + "（JGD2011 に変換済み）";
      }
      if (c == Column::Name || c == Column::Survey) return QString::fromStdString(boringtable::CellText(r, c));
      return {};
    default:
      return {};
  }
}

QVariant CBoringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= kColumns) return {};
    return QString::fromUtf8(boringtable::ColumnTitle(static_cast<Column>(section)));
  }
  // Rows are numbered from 1 by their place in the view, so the numbers do not move with a boring
  // when it is sorted.
  return section + 1;
}
