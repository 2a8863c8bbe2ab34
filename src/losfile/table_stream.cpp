/*
 * Gathers bytes into one buffer and hands each full buffer either to a byte sink, written at once,
 * or to an outlet, which returns the next buffer to fill. Writers ask reserve() for room, fill it
 * and pass its end to commit(); write_text and write_integer work the same way. A failure stops
 * the stream accepting writes and reports only the first failure.
 */
#include "losfile/table_stream.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

namespace vantrel {

TableStream::TableStream(FailureReporter reporter)
    : reporter_(std::move(reporter)),
      own_buffer_(new char[kBufferSize + kSlack]),
      buffer_(own_buffer_.get()) {}

// A null first buffer makes the outlet's stream drop writes until restart().
TableStream::TableStream(BufferOutlet& outlet, char* first)
    : outlet_(&outlet), buffer_(first), accepting_(first != nullptr) {}

void TableStream::attach(std::unique_ptr<ByteSink> sink) {
  close();
  sink_ = std::move(sink);
  used_ = 0;
  failed_ = false;
  accepting_ = sink_ != nullptr;
}

void TableStream::write_text(std::string_view text) {
  while (!text.empty()) {
    std::size_t line_end = text.find('\n');
    std::string_view piece = text.substr(0, line_end);
    // Pieces larger than the buffer go out in buffer-sized parts.
    while (!piece.empty()) {
      // Capped because reserve gives at most kBufferSize; a 3 MiB line goes out as three 1 MiB
      // parts.
      std::size_t size = piece.size() < kBufferSize ? piece.size() : kBufferSize;
      char* out = reserve(size);
      if (out == nullptr) return;
      std::memcpy(out, piece.data(), size);
      commit(out + size);
      piece.remove_prefix(size);
    }
    if (line_end == std::string_view::npos) return;
    char* out = reserve(2);
    if (out == nullptr) return;
    out[0] = '\r';
    out[1] = '\n';
    commit(out + 2);
    text.remove_prefix(line_end + 1);
  }
}

void TableStream::write_integer(std::int64_t value) {
  // digits10 is 18, so 20 bytes hold "-9223372036854775808".
  constexpr std::size_t kLongest = std::numeric_limits<std::int64_t>::digits10 + 2;
  char* out = reserve(kLongest);
  if (out == nullptr) return;
  commit(std::to_chars(out, out + kLongest, value).ptr);
}

void TableStream::restart(char* buffer) {
  buffer_ = buffer;
  used_ = 0;
  accepting_ = buffer != nullptr;
}

ByteSink* TableStream::sink_for_run() {
  if (!accepting_) return nullptr;
  flush(false);
  // Flushing may fail and stop the stream accepting, so check again.
  return accepting_ ? sink_.get() : nullptr;
}

void TableStream::close() {
  if (!sink_) return;
  if (accepting_) flush(false);
  const CloseFailure failure = sink_->close();
  if (failure.error_number != 0) fail(failure.operation, failure.error_number);
  sink_.reset();
  accepting_ = false;
  used_ = 0;
}

void TableStream::flush(bool ends_part) {
  if (outlet_ != nullptr) {
    // Passed even when empty, so end_part can mark a table's end with no bytes.
    buffer_ = outlet_->pass(buffer_, used_, ends_part);
    used_ = 0;
    accepting_ = buffer_ != nullptr;
    return;
  }
  if (used_ == 0) return;
  const int error_number = sink_->write(buffer_, used_);
  used_ = 0;
  if (error_number != 0) fail("write", error_number);
}

void TableStream::fail(std::string_view operation, int error_number) {
  if (failed_) return;
  failed_ = true;
  accepting_ = false;
  used_ = 0;
  if (reporter_) reporter_(operation, error_number);
}

}  // namespace vantrel
