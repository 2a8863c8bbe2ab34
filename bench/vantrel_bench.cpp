// Benchmarks of the hot pieces of table generation: the line walk, the
// radius sweep and the writing of line entries, each on its own, and whole
// tables, one or many side by side, into a stream that discards its bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "lib/table/line_walk.h"
#include "lib/table/table_sweep.h"
#include "losfile/table_builder.h"
#include "losfile/table_format.h"
#include "losfile/table_run.h"
#include "losfile/table_stream.h"

namespace {

using vantrel::ByteSink;
using vantrel::CompactWalk;
using vantrel::TableStream;

class DiscardSink final : public ByteSink {
 public:
  int write(const char*, std::size_t size) override {
    benchmark::DoNotOptimize(size);
    return 0;
  }
};

// A stream that counts nothing and keeps nothing.
void attach_discard(TableStream& stream) {
  stream.attach(std::make_unique<DiscardSink>());
}

// The plain walk, point by point (the definition the fast walk follows).
void BM_WalkLine(benchmark::State& state) {
  const auto radius = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    for (std::int32_t x = 1; x < radius; x += 7) {
      benchmark::DoNotOptimize(vantrel::walk_line(x, radius));
    }
  }
}
BENCHMARK(BM_WalkLine)->Arg(100)->Arg(400);

// The radius sweep of one table: coverage grid, fast walks, marking.
void BM_Sweep(benchmark::State& state) {
  const auto radius = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::table_endpoints(radius));
  }
}
BENCHMARK(BM_Sweep)->Arg(100)->Arg(400);

// Writing line entries: a walk of `radius` points along y, the minor
// coordinate rising evenly to radius / 3.
void BM_WriteLineEntry(benchmark::State& state) {
  const auto radius = static_cast<std::int32_t>(state.range(0));
  std::vector<vantrel::MinorCoord> minor(static_cast<std::size_t>(radius));
  for (std::size_t k = 0; k < minor.size(); ++k) {
    minor[k] = static_cast<vantrel::MinorCoord>((k + 1) / 3);
  }
  const CompactWalk walk{{radius / 3, radius}, minor};
  TableStream stream;
  attach_discard(stream);
  vantrel::LineEntryText text;
  std::int32_t number = 1;
  for (auto _ : state) {
    vantrel::write_line_entry(stream, text, number, walk);
    number = number % 1000 + 1;
  }
  state.SetItemsProcessed(state.iterations() * radius);
}
BENCHMARK(BM_WriteLineEntry)->Arg(100)->Arg(400);

// One whole table, sweep and writing, on this thread.
void BM_BuildTable(benchmark::State& state) {
  const auto radius = static_cast<std::int32_t>(state.range(0));
  TableStream stream;
  attach_discard(stream);
  vantrel::TableBuilder builder(stream);
  for (auto _ : state) {
    benchmark::DoNotOptimize(builder.build(radius));
  }
}
BENCHMARK(BM_BuildTable)->Arg(100)->Arg(400);

// Tables 300 .. 340 made side by side on 1, 2 or 4 threads; real time,
// since the threads share the work.
void BM_WriteTables(benchmark::State& state) {
  vantrel::TableProgress progress;
  for (auto _ : state) {
    TableStream stream;
    attach_discard(stream);
    vantrel::write_tables(stream, 300, 340, progress,
                          {.threads = static_cast<unsigned>(state.range(0))});
    stream.close();
  }
}
BENCHMARK(BM_WriteTables)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
