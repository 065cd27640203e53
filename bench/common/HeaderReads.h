// The header-read loop that several benchmarks measure or compare against: the import's own read of every file.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boring/Boring.h"
#include "boring/BoringReader.h"

namespace dvbench {

inline void ReadHeaders(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state) {
    int ok = 0;
    for (const auto& f : files) {
      CBoring b;
      ok += ReadBoringHeader(f, b) ? 1 : 0;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

}  // namespace dvbench
