// Tables made side by side when a helper thread cannot have the memory for
// a table: the run goes on with its first thread and the same bytes, and
// stops when no more tables are wanted. A program of its own, since it
// replaces operator new to make allocations on the helpers fail.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "losfile/table_builder.h"
#include "losfile/table_run.h"
#include "memory_sink.h"

namespace {

// Allocations on threads other than the test's own before one fails; -1
// for none. With `from_then_on`, every later one on them fails too.
std::atomic<long> helper_allocations_left{-1};
std::atomic<bool> from_then_on{false};
std::atomic<bool> helper_failed{false};
thread_local bool test_thread = false;

void* allocate(std::size_t size) {
  if (!test_thread && helper_allocations_left.load() >= 0) {
    const bool failing = helper_failed.load() && from_then_on.load();
    if (failing || helper_allocations_left.fetch_sub(1) == 0) {
      helper_failed = true;
      throw std::bad_alloc();
    }
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vantrel {
namespace {

constexpr std::int32_t kTables = 120;

// Tells tables in order, as text; wants no more once a helper failed, when
// asked to.
class NotedProgress final : public TableProgress {
 public:
  explicit NotedProgress(bool stop_at_failure) : stop_at_failure_(stop_at_failure) {}
  void table_begun(std::int32_t radius) override { noted += "+" + std::to_string(radius); }
  void table_done(std::int32_t radius, std::int32_t) override {
    noted += " " + std::to_string(radius) + ";";
  }
  bool stopped() override { return stop_at_failure_ && helper_failed.load(); }
  std::string noted;

 private:
  bool stop_at_failure_;
};

std::string expected_noted(std::int32_t last) {
  std::string noted;
  for (std::int32_t radius = 1; radius <= last; ++radius) {
    noted += "+" + std::to_string(radius) + " " + std::to_string(radius) + ";";
  }
  return noted;
}

class TableRunMemory : public testing::Test {
 protected:
  void SetUp() override {
    test_thread = true;
    TableStream stream;
    attach_memory(stream, &reference_);
    TableBuilder builder(stream);
    for (std::int32_t radius = 1; radius <= kTables; ++radius) builder.build(radius);
    stream.close();
  }
  void TearDown() override { helper_allocations_left = -1; }

  // Runs the tables on `threads` threads, the helpers' allocations failing
  // after `allowed` of them.
  std::string run(unsigned threads, long allowed, bool all_after, NotedProgress& progress) {
    helper_failed = false;
    from_then_on = all_after;
    helper_allocations_left = allowed;
    std::string bytes;
    // Room for them all: the sink's writes run on any thread, and must not
    // allocate there.
    bytes.reserve(reference_.size());
    TableStream stream;
    attach_memory(stream, &bytes);
    write_tables(stream, 1, kTables, progress, {.threads = threads});
    stream.close();
    helper_allocations_left = -1;
    return bytes;
  }

  std::string reference_;
};

TEST_F(TableRunMemory, HelpersShortOfMemoryLeaveTheSameBytesToTheFirstThread) {
  // Failing at the helpers' first allocations, while they keep finished
  // tables ahead of their turn, and late.
  for (const unsigned threads : {2u, 3u}) {
    for (const long allowed : {0L, 1L, 2L, 5L, 20L, 60L, 150L, 400L}) {
      for (const bool all_after : {false, true}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, failing after " +
                     std::to_string(allowed) + (all_after ? ", and from then on" : ""));
        NotedProgress progress(false);
        EXPECT_TRUE(run(threads, allowed, all_after, progress) == reference_);
        EXPECT_EQ(progress.noted, expected_noted(kTables));
      }
    }
  }
}

TEST_F(TableRunMemory, StopsWhenNoMoreTablesAreWantedAfterAHelperGaveOneBack) {
  for (const long allowed : {0L, 3L, 10L, 40L}) {
    SCOPED_TRACE(allowed);
    NotedProgress progress(true);
    const std::string bytes = run(2, allowed, false, progress);
    // Whole tables only, each told.
    ASSERT_LE(bytes.size(), reference_.size());
    EXPECT_TRUE(reference_.compare(0, bytes.size(), bytes) == 0);
    std::int32_t whole = 0;
    std::size_t size = 0;
    while (size < bytes.size()) {
      size = reference_.find("\r\n\r\n[Table", size + 1);
      if (size == std::string::npos) size = reference_.size();
      ++whole;
    }
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(progress.noted, expected_noted(bytes.empty() ? 0 : whole));
  }
}

}  // namespace
}  // namespace vantrel
