// The output stream of a run: text and integers gathered in large buffers
// and written, in order, to a byte sink, or handed, a buffer at a time, to
// an outlet that puts them in order (table_run.h). The one place that knows
// about CR LF, buffering and write failures; knows nothing of tables.
//
// Every '\n' written through write_text reaches the sink as CR LF. Once a
// write fails, every later write is dropped and the failure is handed, once,
// to the stream's reporter; the sink keeps exactly what it accepted before.
//
// Threads: a stream is used by one thread at a time, which also runs its
// reporter; an outlet's stream by the thread that makes the outlet's part.
#ifndef VANTREL_TABLE_STREAM_H_
#define VANTREL_TABLE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "util/byte_sink.h"

namespace vantrel {

// Told what went wrong: the operation ("write", or what the sink's close
// names) and the system's error number.
using FailureReporter =
    std::function<void(std::string_view operation, int error_number)>;

// Takes a stream's full buffers in place of a sink.
class BufferOutlet {
 public:
  virtual ~BufferOutlet() = default;
  // Takes the first `size` bytes of `buffer`, which came from this outlet,
  // after those handed over before; `ends_part` when they end a part (a
  // table). Returns the buffer to fill next (TableStream::kBufferSize plus
  // kSlack bytes), or nullptr when the stream is to drop its writes until
  // restart(). Allocates nothing; may wait.
  virtual char* pass(char* buffer, std::size_t size, bool ends_part) = 0;
};

class TableStream {
 public:
  // Bytes gathered before they are handed to the sink.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  // Bytes past the room asked of reserve() that may be scribbled on; they
  // are never stored.
  static constexpr std::size_t kSlack = 16;

  // A stream for a sink (attach): allocates its buffer, and throws
  // std::bad_alloc before anything else is done.
  explicit TableStream(FailureReporter reporter = {});
  // A stream that fills `first`, given by `outlet`, and then the buffers
  // the outlet gives back. Reports nothing: the outlet knows of failures.
  TableStream(BufferOutlet& outlet, char* first);
  // Drops the sink without closing it: what was not closed is not final
  // (a new file is removed).
  ~TableStream() = default;
  TableStream(const TableStream&) = delete;
  TableStream& operator=(const TableStream&) = delete;

  // Sends the bytes to `sink` from now on, after closing what was attached.
  // A stream that is not attached drops every write and reports nothing.
  void attach(std::unique_ptr<ByteSink> sink);

  // Appends text, storing each '\n' as CR LF. Does nothing once failed.
  void write_text(std::string_view text);

  // Appends the decimal form of `value`: a '-' for negatives, no padding.
  void write_integer(std::int64_t value);

  // Raw access for the writers of formatted text: room for `size` bytes (at
  // most kBufferSize), stored as they stand, with no CR LF translation, plus
  // kSlack. Returns nullptr when the stream drops writes; otherwise pass the
  // end of what was stored to commit().
  char* reserve(std::size_t size) {
    if (!accepting_) return nullptr;
    if (kBufferSize - used_ < size) flush(false);
    return accepting_ ? buffer_ + used_ : nullptr;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

  // An outlet's stream: hands what is buffered to the outlet as the end of
  // a part, even when nothing is.
  void end_part() {
    if (accepting_) flush(true);
  }

  // An outlet's stream that dropped its writes: takes them again, filling
  // `buffer`, given by the outlet.
  void restart(char* buffer);

  // A sink's stream, for a run that writes the sink itself (table_run.h):
  // hands what is buffered to the sink and returns it, or nullptr when the
  // stream drops writes. Until the run ends, nothing else is written to
  // the stream, and the run tells of a failed write through fail().
  ByteSink* sink_for_run();

  // A sink's stream: its buffer, which a run may fill while it writes the
  // sink itself, empty and unused by the stream until the run ends.
  char* buffer() { return buffer_; }

  // Hands the rest of the buffer to the sink and closes it, which makes
  // what was written final. Closing a stream that is not attached does
  // nothing.
  void close();

  // Takes note of a failure: drops every later write and reports it,
  // unless a failure was reported before.
  void fail(std::string_view operation, int error_number);

  // True once a write or the close has failed.
  bool failed() const { return failed_; }

  // False once writes are dropped: not attached, or failed.
  bool accepting() const { return accepting_; }

 private:
  // Hands the buffer to the sink or the outlet.
  void flush(bool ends_part);

  FailureReporter reporter_;
  BufferOutlet* outlet_ = nullptr;  // in place of a sink
  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<char[]> own_buffer_;  // a sink's stream's
  char* buffer_ = nullptr;              // being filled
  std::size_t used_ = 0;                // bytes of it filled
  bool failed_ = false;
  bool accepting_ = false;  // attached and not failed, or the outlet takes
};

}  // namespace vantrel

#endif  // VANTREL_TABLE_STREAM_H_
