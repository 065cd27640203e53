// main() of the benchmarks that paint with Qt: the offscreen platform unless another is asked for, and one
// application object for the whole run.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

namespace dvbench {

inline int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace dvbench
