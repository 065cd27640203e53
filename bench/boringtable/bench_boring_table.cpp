// The boring table with 100,000 and 1,000,000 borings: one keystroke in the search field (the filter, the model
// reset and the view's relayout; aim under 50 ms), also with every row selected, and a click on a column heading
// (the sort; aim: 1,000,000 rows within 15 times the time of 100,000). And
// the table's background read of the survey details of 7,930 borings (files made from the shipped samples) against
// the bare libxml2 pull loop over the same files on one thread (aim: the details within 1.5 times its wall time).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <string>
#include <vector>

#include "BareLoop.h"
#include "BoringCorpus.h"
#include "QtBenchmarkMain.h"
#include "boring/BoringFile.h"
#include "boringtable/BoringTableModel.h"
#include "boringtable/BoringTablePanel.h"

namespace {

std::vector<boringtable::Row> GeneratedRows(std::size_t count) {
  static const char* const kSurveys[] = {"東部道路沿い地質調査", "六郷堀護岸改修に伴う地質調査", "公共施設建設予定地調査",
                                         "沿岸部液状化調査"};
  std::vector<boringtable::Row> rows(count);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    boringtable::Row& r = rows[i];
    r.group = static_cast<int>(i / 500);
    r.index = static_cast<int>(i % 500);
    r.groupName = std::to_string(1990 + i / 500 % 35) + "_" + kSurveys[i % 4];
    r.name = "B-" + std::to_string(i % 500 + 1);
    r.collarElevation = static_cast<double>(i % 300) / 10.0;
    r.totalLength = 5.0 + static_cast<double>(i % 60);
    r.details.read = true;
    r.details.surveyName = kSurveys[i % 4];
    r.details.startYmd = static_cast<int>(1990 + i / 500 % 35) * 10000 + 501;
    r.details.layerCount = static_cast<int>(i % 20);
    r.details.deepestN = static_cast<double>(i % 51);
    r.longitude = 140.8 + static_cast<double>(i % 1000) * 1e-4;
    r.latitude = 38.2 + static_cast<double>(i / 1000) * 1e-4;
    r.UpdateSearchKey();
  }
  return rows;
}

void SearchKeystroke(benchmark::State& state) {
  CBoringTablePanel panel;
  panel.resize(1200, 500);
  panel.show();
  panel.SetRows(GeneratedRows(static_cast<std::size_t>(state.range(1))), false);
  QApplication::processEvents();
  if (state.range(0)) panel.view().selectAll();  // every row selected (and ringed) while typing
  const QString typed[] = {"b", "b-", "b-1", "b-12", "b-123", "b-12", "b-1", "b-", "b", "", "護岸", "護岸 2001"};
  std::size_t k = 0;
  for (auto _ : state) {
    panel.searchField().setText(typed[k++ % std::size(typed)]);
    QApplication::processEvents();  // the view lays out and paints the new rows
  }
  state.counters["shown"] = panel.model().rowCount();
}
BENCHMARK(SearchKeystroke)->ArgNames({"allSelected", "rows"})->ArgsProduct({{0, 1}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// A click on a column heading: the sort by that column, ascending and descending in turn.
void SortBy(benchmark::State& state) {
  CBoringTableModel model;
  model.SetRows(GeneratedRows(static_cast<std::size_t>(state.range(1))), false);
  const int column = static_cast<int>(state.range(0));
  bool ascending = true;
  for (auto _ : state) {
    model.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    ascending = !ascending;
  }
}
BENCHMARK(SortBy)->ArgNames({"column", "rows"})
    ->ArgsProduct({{static_cast<int>(boringtable::Column::Group), static_cast<int>(boringtable::Column::Name),
                    static_cast<int>(boringtable::Column::Survey), static_cast<int>(boringtable::Column::Elevation)},
                   {100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// The first sort by a column after new rows: its sort keys are worked out first (later sorts by it reuse them).
void FirstSortBy(benchmark::State& state) {
  const std::vector<boringtable::Row> rows = GeneratedRows(static_cast<std::size_t>(state.range(1)));
  CBoringTableModel model;
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    model.sort(static_cast<int>(boringtable::Column::Count));  // list order: the next sort is not the one in place
    model.SetRows(rows, false);
    state.ResumeTiming();
    model.sort(column, Qt::AscendingOrder);
  }
}
BENCHMARK(FirstSortBy)->ArgNames({"column", "rows"})->Iterations(3)
    ->ArgsProduct({{static_cast<int>(boringtable::Column::Group), static_cast<int>(boringtable::Column::Name),
                    static_cast<int>(boringtable::Column::Elevation)},
                   {100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// The table's rows gathered from a boring list of 500 borings a group (what the table does when it is shown or
// the lists change).
void CollectRows(benchmark::State& state) {
  CBoringFile list;
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 500 == 0) list.AddGroup(std::to_string(1990 + i / 500 % 35) + "_地質調査_" + std::to_string(i / 500));
    CBoring b;
    b.name = "B-" + std::to_string(i % 500 + 1);
    b.latLon.SetLatitudeDegrees(38.2 + static_cast<double>(i / 1000) * 1e-4);
    b.latLon.SetLongitudeDegrees(140.8 + static_cast<double>(i % 1000) * 1e-4);
    b.xmlPath = "/data/borings/" + std::to_string(i / 500) + "/BED" + std::to_string(i % 500) + ".XML";
    list.GetGroup(static_cast<int>(list.GroupCount()) - 1)->Add(b);
  }
  for (auto _ : state) {
    auto rows = boringtable::CollectRows(list, nullptr);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
}
BENCHMARK(CollectRows)->ArgName("rows")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// As many borings as the real open-data set the table was tried on.
constexpr int kDetailFiles = 7930;

const std::vector<std::string>& DetailFiles() {
  static const std::vector<std::string> files = [] {
    const auto folder = dvbench::WriteSampleCorpus("dvbench-boring-table-samples", kDetailFiles);
    std::vector<std::string> paths;
    for (int i = 0; i < kDetailFiles; ++i) paths.push_back((folder / ff::Format("S%05d.xml", i)).string());
    return paths;
  }();
  return files;
}

// The bare pull loop over the table's files, on the calling thread.
void BareLoopTableFiles(benchmark::State& state) {
  const auto& files = DetailFiles();
  for (auto _ : state) benchmark::DoNotOptimize(dvbench::BarePull(files));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BareLoopTableFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The table shown on a fresh list: from SetRows until the details of every row have arrived on the model's thread.
void DetailsRead(benchmark::State& state) {
  const auto& files = DetailFiles();
  std::vector<boringtable::Row> rows(files.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].group = 0;
    rows[i].index = static_cast<int>(i);
    rows[i].name = "B-" + std::to_string(i + 1);
    rows[i].xmlPath = files[i];
    rows[i].UpdateSearchKey();
  }
  int failed = 0;
  for (auto _ : state) {
    CBoringTableModel model;  // a new model: nothing read in an earlier round is kept
    // The model's thread sleeps in its event loop until the last details arrive, as the program's window does.
    QEventLoop loop;
    QObject::connect(&model, &CBoringTableModel::detailsProgress, &loop, [&loop](int read, int total) {
      if (read >= total) loop.quit();
    });
    model.SetRows(rows);
    if (model.readingDetails()) loop.exec();
    failed = 0;
    for (const auto& r : model.rows()) failed += r.details.failed ? 1 : 0;
  }
  state.counters["failed"] = failed;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(DetailsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return dvbench::RunQtBenchmarks(argc, argv); }
