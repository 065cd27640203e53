// CBoringTableModel: the boring table as a Qt model. It keeps every row of the list, the sorted order and the rows
// that pass the filter; the view shows only those. The survey details of each boring are read from its XML file on
// background threads (one per core, each file once) and arrive in batches; what was read is kept for the run, keyed
// by the file's path, so a list that is shown again does not read its files again.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boring/BoringTable.h"

class CBoringTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CBoringTableModel(QObject* parent = nullptr);
  ~CBoringTableModel() override;

  /// Replaces the rows (details already read for a path are filled in from the run's store) and starts reading the
  /// details of the others, unless readDetails is false (tests and benchmarks with generated rows).
  void SetRows(std::vector<boringtable::Row> rows, bool readDetails = true);
  void SetFilter(const boringtable::Filter& filter);
  /// Sets each row's in-area flag from the predicate (the area changed); the shown rows follow when they depend on it.
  void UpdateInArea(const boringtable::AreaTest& inArea);
  const boringtable::Filter& filter() const { return filter_; }

  /// Every row, in list order.
  const std::vector<boringtable::Row>& rows() const { return rows_; }
  /// The shown rows as indices into rows(), in shown order.
  const std::vector<std::int32_t>& shown() const { return shown_; }
  /// The row shown at a view row.
  const boringtable::Row& RowAt(int viewRow) const { 
    return rows_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(viewRow)])];
  }
  /// The view row of a boring (group, index), or -1 when it is not shown.
  int ViewRowOf(int group, int index) const;
  /// The view rows of several borings that are shown, ascending (one pass over the shown rows).
  std::vector<int> ViewRowsOf(const std::vector<std::pair<int, int>>& borings) const;

  /// Number of rows whose details have been read (successfully or not).
  int detailsRead() const { return detailsRead_; }
  /// True while the background read runs.
  bool readingDetails() const { return reader_ != nullptr && detailsRead_ < static_cast<int>(rows_.size()); }
  /// Stops the background read and waits for it.
  void StopReading();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  /// The shown rows are about to be rebuilt (filter, sort or new details) and have been rebuilt.
  void rowsAboutToBeRebuilt();
  void rowsRebuilt();
  /// More details arrived (read of total rows).
  void detailsProgress(int read, int total);

 private:
  struct Reader;
  /// The details read in the background, for rows of the generation they were asked for.
  void TakeDetails(int generation, std::vector<std::pair<std::int32_t, boringtable::Details>> batch);
  /// Sorted order and shown rows from the current sort column and filter.
  void Rebuild(bool resort);
  bool SortUsesDetails() const;

  /// The sort keys of a column, worked out at its first sort after the rows or their values changed.
  const std::vector<std::uint32_t>& RanksOf(boringtable::Column column);
  /// The rows' values changed: of the detail columns (details read) or of the in-area column, or all.
  void ForgetRanks(bool details, bool inArea);

  std::vector<boringtable::Row> rows_;
  std::array<std::vector<std::uint32_t>, static_cast<std::size_t>(boringtable::Column::Count)> ranks_;
  std::array<bool, static_cast<std::size_t>(boringtable::Column::Count)> ranksSet_{};
  boringtable::SearchText searchText_;
  bool searchTextSet_ = false;  ///< searchText_ holds the rows' current search keys
  std::vector<std::int32_t> order_;
  std::vector<std::int32_t> shown_;
  boringtable::Filter filter_;
  boringtable::Column sortColumn_ = boringtable::Column::Count;  ///< Count: list order
  bool ascending_ = true;
  std::unordered_map<std::string, boringtable::Details> store_;
  int detailsRead_ = 0;
  int generation_ = 0;
  std::unique_ptr<Reader> reader_;
};
