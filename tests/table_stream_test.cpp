/*
 * Tests TableStream, mostly through written_by, which runs writes against a stream over a memory
 * sink and returns what reached it. They check that each line feed becomes CR LF, integers are
 * plain decimal, no byte is lost across buffer flushes, and after one failed write everything is
 * dropped and reported once. PartsOutlet stands in for a BufferOutlet: the stream fills a buffer
 * the outlet gave it, and on each pass the outlet returns the next buffer, or nullptr to stop
 * taking until restart hands a buffer again.
 */
#include "losfile/table_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_sink.h"

namespace vantrel {
namespace {

// Runs `write` against a stream over memory and returns the bytes it stored.
template <typename Write>
std::string written_by(Write write) {
  std::string bytes;
  TableStream stream;
  attach_memory(stream, &bytes);
  write(stream);
  // The bytes are read only after close, and the tests here rely on it to see their last, short
  // writes.
  stream.close();
  return bytes;
}

TEST(TableStream, StoresEachLineFeedAsCrLfAndNothingElseChanged) {
  EXPECT_EQ(written_by([](TableStream& s) { s.write_text("\n\na\tb\n"); }),
            "\r\n\r\na\tb\r\n");
  EXPECT_EQ(written_by([](TableStream& s) { s.write_text(""); }), "");
}

TEST(TableStream, WritesIntegersInPlainDecimal) {
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-2, "-2"},
      {46340, "46340"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  // The cases reach both ends of the int32 range as well as zero and a single negative digit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written_by([&](TableStream& s) { s.write_integer(c.value); }),
              c.text);
  }
}

TEST(TableStream, KeepsEveryByteAcrossManyBufferFlushes) {
  // Lines that straddle buffer boundaries at every offset, CR LF included.
  std::string text;
  std::string expected;
  // Line i has i % 97 x's, so each line is 1 to 97 bytes before conversion and 2 to 98 after, and
  // line ends fall at shifting offsets against each buffer boundary until the text passes three
  // buffers.
  for (int i = 0; text.size() < 3 * TableStream::kBufferSize; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), 'x');
    text += line + "\n";
    expected += line + "\r\n";
  }
  // A run longer than a whole buffer with no line feed in it, so one write must cross a flush on
  // its own.
  text += std::string(TableStream::kBufferSize + 5, 'y');
  expected += std::string(TableStream::kBufferSize + 5, 'y');
  auto write = [&](TableStream& s) {
    s.write_text(text);
    s.write_integer(-12);
  };
  EXPECT_EQ(written_by(write), expected + "-12");
}

// An outlet that keeps what it is handed, part by part, over two buffers
// it gives out in turn, and stops taking after `parts` parts.
class PartsOutlet final : public BufferOutlet {
 public:
  explicit PartsOutlet(std::size_t parts) : parts_left_(parts) {}

  // Collects bytes until a pass ends a part; after `parts` parts it returns nullptr, which leaves
  // the stream not accepting until restart.
  char* pass(char* buffer, std::size_t size, bool ends_part) override {
    EXPECT_TRUE(buffer == buffers_[0].data() || buffer == buffers_[1].data());
    current_.append(buffer, size);
    if (ends_part) {
      parts.push_back(current_);
      current_.clear();
      if (--parts_left_ == 0) return nullptr;
    }
    return buffers_[++turn_ % 2].data();
  }
  char* first() { return buffers_[0].data(); }

  std::vector<std::string> parts;

 private:
  // Each buffer is the size the stream writes into: kBufferSize plus kSlack.
  std::vector<char> buffers_[2] = {
      std::vector<char>(TableStream::kBufferSize + TableStream::kSlack),
      std::vector<char>(TableStream::kBufferSize + TableStream::kSlack)};
  std::size_t turn_ = 0;
  std::string current_;
  std::size_t parts_left_;
};

TEST(TableStream, HandsAnOutletItsBuffersInPartsAndDropsWhenTold) {
  PartsOutlet outlet(2);
  TableStream stream(outlet, outlet.first());
  // Larger than one buffer, so the outlet sees at least one pass that does not end the part before
  // end_part.
  const std::string large(TableStream::kBufferSize + 3, 'a');
  stream.write_text(large);
  stream.end_part();
  stream.end_part();  // an empty part
  // The outlet was built for two parts, and the empty part was the second, so it gave back
  // nullptr.
  EXPECT_FALSE(stream.accepting());
  stream.write_text("dropped");
  stream.restart(outlet.first());
  stream.write_text("b\n");
  stream.end_part();
  EXPECT_EQ(outlet.parts, (std::vector<std::string>{large, "", "b\r\n"}));
}

TEST(TableStream, DropsEverythingAfterAFailedWriteAndReportsItOnce) {
  // Failing within the first buffer, and in a later one.
  for (const std::size_t capacity : {std::size_t{1000}, 2 * TableStream::kBufferSize + 7}) {
    SCOPED_TRACE(capacity);
    std::vector<std::string> reports;
    std::string bytes;
    TableStream stream([&](std::string_view operation, int error_number) {
      reports.push_back(std::string(operation) + " " + std::to_string(error_number));
    });
    attach_memory(stream, &bytes, capacity);

    std::string intended;
    const std::string line(99, 'z');
    // 30000 lines of 101 stored bytes each run far past either capacity, so the write fails and
    // many later writes follow it.
    for (int i = 0; i < 30000; ++i) {
      stream.write_text(line + "\n");
      intended += line + "\r\n";
    }
    stream.write_text("after");
    stream.write_integer(42);
    stream.close();
    EXPECT_TRUE(stream.failed());

    // What the sink accepted stays: an exact prefix of the intended output.
    EXPECT_EQ(bytes, intended.substr(0, capacity));
    EXPECT_EQ(reports, std::vector<std::string>{"write " + std::to_string(ENOSPC)});
  }
}

// Writes before any sink is attached, and after a null one, are dropped with no failure and no
// report.
TEST(TableStream, DropsWritesWhileNotAttached) {
  int reports = 0;
  TableStream stream([&](std::string_view, int) { ++reports; });
  stream.write_text("ignored");
  stream.attach(nullptr);
  stream.write_text(std::string(3 * TableStream::kBufferSize, 'x'));
  stream.close();
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace vantrel
