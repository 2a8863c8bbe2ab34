// The tables of a run, made side by side: each thread takes the next table
// not yet taken, sweeps it, formats it into buffers of its own and has them
// written in the file's order. The thread whose table comes next in the
// file writes its buffers as it fills them; a thread ahead keeps its
// buffers until the tables before its own are written, and waits, asleep,
// once it has kLaneBuffers - 1 of them full. So the threads share nothing
// while they compute, only the hand-over of full buffers, and memory stays
// bounded whatever the tables' sizes.
//
// Threads: write_tables() runs on the caller's thread (the owner), which
// makes tables too and starts the others; every Progress call but
// stopped() runs on the owner, as does the stream's reporter. The other
// threads have ended when write_tables() returns.
#ifndef VANTREL_TABLE_RUN_H_
#define VANTREL_TABLE_RUN_H_

#include <cstddef>
#include <cstdint>

#include "lib/table/table_sweep.h"
#include "losfile/table_stream.h"
#include "util/inplace_function.h"

namespace vantrel {

// Told how the tables reach the stream, in the file's order.
class TableProgress {
 public:
  virtual ~TableProgress() = default;
  // The table's first bytes are about to reach the stream, or have.
  virtual void table_begun(std::int32_t /*radius*/) {}
  // Every byte of the table has reached the stream.
  virtual void table_done(std::int32_t /*radius*/, std::int32_t /*line_count*/) {}
  // Asked before each table is begun, on any of the run's threads: true
  // when no more tables are wanted.
  virtual bool stopped() { return false; }
};

// Starts a thread, for StartHook: true when it runs.
using StartThread = InplaceFunction<bool()>;
// Wraps the start of each of the run's threads, on the owner's thread:
// calls `start` once and returns what it returns. Lets the owner choose
// what the new thread inherits from its own (the vantrel tool blocks its
// interrupt signals around it, so that they stay with the thread that owns
// the file). Must not throw.
using StartHook = InplaceFunction<bool(StartThread start)>;

struct TableRunOptions {
  // Threads that make tables, the owner's among them; at least 1. Where a
  // thread or its buffers cannot be had, the run goes on with fewer.
  unsigned threads = 1;
  StartHook start_hook = {};
  std::size_t kept_points = EndpointList::kKeptPoints;  // per thread
};

// Threads worth having: past a few the disk, not the tables, sets the pace.
inline constexpr unsigned kMostTableThreads = 4;

// Buffers (TableStream::kBufferSize each) that a thread may fill at most;
// the last is kept for when its table comes next in the file.
inline constexpr std::size_t kLaneBuffers = 8;

// Writes the blocks of tables first .. last (1 <= first, last <= 46340; none
// when first > last) to `stream` (attached, a sink's stream), after what it
// holds, telling `progress` of each. Stops early,
// with every table before the stop whole, once the stream fails or
// progress.stopped(). A failed write is reported through the stream's
// reporter, on the owner's thread.
//
// Memory: each thread keeps the sweep of one table and its buffers. Where
// a thread cannot have the memory for a table, the run goes on with the
// owner's thread alone and the same bytes; only when that thread cannot
// have it either does it throw std::bad_alloc, with the tables before
// whole in the stream and nothing of that table.
void write_tables(TableStream& stream, std::int32_t first, std::int32_t last,
                  TableProgress& progress, TableRunOptions options = {});

}  // namespace vantrel

#endif  // VANTREL_TABLE_RUN_H_
