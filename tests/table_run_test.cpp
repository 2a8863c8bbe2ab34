#include "losfile/table_run.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "losfile/table_builder.h"
#include "memory_sink.h"

namespace vantrel {
namespace {

// Keeps what progress is told, as text: "+r" for a table begun, "r:n" for
// one done with n lines.
class NotedProgress final : public TableProgress {
 public:
  explicit NotedProgress(std::int32_t stop_before = 0) : stop_before_(stop_before) {}
  void table_begun(std::int32_t radius) override {
    noted += "+" + std::to_string(radius) + " ";
    begun_ = radius;
  }
  void table_done(std::int32_t radius, std::int32_t line_count) override {
    noted += std::to_string(radius) + ":" + std::to_string(line_count) + " ";
  }
  // Wants no table past `stop_before` - 1 once that one has begun.
  bool stopped() override { return stop_before_ != 0 && begun_.load() >= stop_before_ - 1; }

  std::string noted;

 private:
  std::int32_t stop_before_;
  std::atomic<std::int32_t> begun_{0};
};

// Tables first .. last one after another on this thread, as the reference,
// with what progress should be told of them.
std::string one_by_one(std::int32_t first, std::int32_t last, std::string* noted = nullptr) {
  std::string bytes;
  TableStream stream;
  attach_memory(stream, &bytes);
  TableBuilder builder(stream);
  for (std::int32_t radius = first; radius <= last; ++radius) {
    const std::int32_t lines = builder.build(radius);
    if (noted != nullptr) {
      *noted += "+" + std::to_string(radius) + " " + std::to_string(radius) + ":" +
                std::to_string(lines) + " ";
    }
  }
  stream.close();
  return bytes;
}

TEST(TableRun, AnyNumberOfThreadsWritesTheSameBytesAndTellsTablesInOrder) {
  std::string expected_noted;
  const std::string expected = "head" + one_by_one(1, 150, &expected_noted);
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    std::string bytes;
    TableStream stream;
    attach_memory(stream, &bytes);
    stream.write_text("head");
    NotedProgress progress;
    write_tables(stream, 1, 150, progress, {.threads = threads});
    stream.close();
    EXPECT_FALSE(stream.failed());
    EXPECT_TRUE(bytes == expected);
    EXPECT_EQ(progress.noted, expected_noted);
  }
}

TEST(TableRun, AFailedWriteKeepsAnExactPrefixAndIsReportedOnce) {
  const std::string expected = one_by_one(1, 160);
  // In the first tables, within a large one, and at the very end.
  for (const std::size_t capacity :
       {std::size_t{5000}, expected.size() / 2, expected.size() - 1}) {
    for (const unsigned threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(capacity) + " bytes, " + std::to_string(threads) +
                   " threads");
      std::string bytes;
      int reports = 0;
      TableStream stream([&](std::string_view operation, int error_number) {
        EXPECT_EQ(operation, "write");
        EXPECT_EQ(error_number, ENOSPC);
        ++reports;
      });
      attach_memory(stream, &bytes, capacity);
      NotedProgress progress;
      write_tables(stream, 1, 160, progress, {.threads = threads});
      stream.close();
      EXPECT_TRUE(stream.failed());
      EXPECT_EQ(reports, 1);
      EXPECT_TRUE(bytes == expected.substr(0, capacity));
      // The table the write failed in was begun and is not done.
      EXPECT_EQ(progress.noted.back(), ' ');
      EXPECT_EQ(progress.noted.substr(progress.noted.rfind(' ', progress.noted.size() - 2) + 1,
                                      1),
                "+");
    }
  }
}

// Wants no more tables once its sink has taken `enough` bytes.
class EnoughProgress final : public TableProgress {
 public:
  explicit EnoughProgress(std::size_t enough) : enough_(enough) {}
  bool stopped() override { return taken.load() >= enough_; }
  std::atomic<std::size_t> taken{0};

 private:
  std::size_t enough_;
};

class CountingSink final : public ByteSink {
 public:
  CountingSink(std::string* bytes, std::atomic<std::size_t>& taken)
      : bytes_(bytes), taken_(taken) {}
  int write(const char* data, std::size_t size) override {
    bytes_->append(data, size);
    taken_ += size;
    return 0;
  }

 private:
  std::string* bytes_;
  std::atomic<std::size_t>& taken_;
};

TEST(TableRun, StopsBeforeTheTablesNoLongerWantedWithEveryTableBegunWhole) {
  const std::string all = one_by_one(1, 150);
  const std::string first_40 = one_by_one(1, 40);
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    std::string bytes;
    EnoughProgress progress(first_40.size());
    TableStream stream;
    stream.attach(std::make_unique<CountingSink>(&bytes, progress.taken));
    write_tables(stream, 1, 150, progress, {.threads = threads});
    stream.close();
    ASSERT_GE(bytes.size(), first_40.size());
    ASSERT_LT(bytes.size(), all.size());
    EXPECT_TRUE(all.compare(0, bytes.size(), bytes) == 0);
    // It ends where a table ends.
    EXPECT_EQ(all.compare(bytes.size(), 6, "\r\n\r\n[T"), 0);
  }
}

}  // namespace
}  // namespace vantrel
