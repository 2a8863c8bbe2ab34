#include "losfile/table_run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "losfile/table_builder.h"

namespace vantrel {
namespace {

// A full buffer waiting for its turn to be written.
struct Slot {
  char* data = nullptr;
  std::size_t size = 0;
  std::int32_t radius = 0;
  std::int32_t line_count = 0;  // of the table, when the slot ends it
  bool ends_table = false;
};

class Run;

// A thread's share of the run: its table, its builder and its buffers.
// Everything but the builder, the stream and line_count, which only its
// thread uses, is guarded by the run's mutex.
class Lane final : public BufferOutlet {
 public:
  Lane(Run& run, bool helper, char* first, std::size_t kept_points)
      : run_(run), helper(helper), stream(*this, nullptr), builder(std::in_place, stream, kept_points) {
    free_[0] = first;
    free_count = 1;
    allocated = 1;
  }

  char* pass(char* buffer, std::size_t size, bool ends_part) override;

  // Takes a buffer of its own back; frees it once the lane has quit.
  void release(char* buffer) {
    if (!quit) {
      free_[free_count++] = buffer;
      return;
    }
    for (std::unique_ptr<char[]>& owned : storage) {
      if (owned.get() == buffer) {
        owned.reset();
        --allocated;
        return;
      }
    }
  }

  // Keeps a newly allocated buffer as its own, free.
  void adopt(char* buffer) {
    for (std::unique_ptr<char[]>& owned : storage) {
      if (!owned) {
        owned.reset(buffer);
        ++allocated;
        free_[free_count++] = buffer;
        return;
      }
    }
  }

  // Frees the buffers that are not in use.
  void free_spare_buffers() {
    const std::size_t spare = free_count;
    quit = true;
    for (std::size_t n = 0; n < spare; ++n) release(free_[n]);
    free_count = 0;
  }

  void push(const Slot& slot) { queue[queued++] = slot; }

  // Takes out the first slot queued for table `radius`, if any: a table's
  // slots stand in their order, but a table given back and made again
  // comes after later ones.
  bool take(std::int32_t radius, Slot& slot) {
    for (std::size_t n = 0; n < queued; ++n) {
      if (queue[n].radius == radius) {
        slot = queue[n];
        std::copy(queue + n + 1, queue + queued, queue + n);
        --queued;
        return true;
      }
    }
    return false;
  }

  // Drops the slots for which `drop(radius)` is true, freeing their
  // buffers.
  template <class Drop>
  void drop_slots(Drop drop) {
    std::size_t kept = 0;
    for (std::size_t n = 0; n < queued; ++n) {
      if (drop(queue[n].radius)) {
        release(queue[n].data);
      } else {
        queue[kept++] = queue[n];
      }
    }
    queued = kept;
  }

  Run& run_;
  const bool helper;  // runs on a thread of its own, not the owner's
  std::int32_t radius = 0;      // the table being made
  std::int32_t line_count = 0;  // of that table, once built
  bool quit = false;            // takes no more tables; its buffers go once written

  // Buffers: those in use are either being filled or queued.
  std::unique_ptr<char[]> storage[kLaneBuffers];  // all it owns (the owner's first is lent)
  std::size_t allocated = 0;
  char* free_[kLaneBuffers] = {};
  std::size_t free_count = 0;
  Slot queue[kLaneBuffers];  // full buffers, in the order they were filled
  std::size_t queued = 0;

  TableStream stream;
  std::optional<TableBuilder> builder;
  std::thread thread;
};

class Run {
 public:
  Run(TableStream& stream, ByteSink& sink, std::int32_t first, std::int32_t last,
      TableProgress& progress, const TableRunOptions& options)
      : stream_(stream),
        sink_(sink),
        progress_(progress),
        options_(options),
        last_(last),
        next_(first),
        head_(first),
        line_counts_(static_cast<std::size_t>(last) + 1),
        told_begun_(first - 1),
        told_done_(first - 1) {
    lanes_.reserve(std::max(options.threads, 1u));
    returned_.reserve(std::max(options.threads, 1u) * (kLaneBuffers + 1));
  }

  // On the owner's thread: makes the tables, with the threads it can have.
  void write() {
    lanes_.push_back(std::make_unique<Lane>(*this, false, stream_.buffer(), options_.kept_points));
    for (unsigned n = 1; n < options_.threads && start_helper(); ++n) {
    }
    try {
      // A helper that could not have the memory for its table may give it
      // back after the owner has found no more to take.
      while (make_tables(*lanes_.front())) {
      }
    } catch (...) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        notify();
      }
      join_helpers();
      throw;
    }
    join_helpers();
    // What the last helper did as it ended may not have been told yet.
    std::unique_lock<std::mutex> lock(mutex_);
    tell(lock);
  }

  char* pass(Lane& lane, char* buffer, std::size_t size, bool ends_table) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_ || lane.quit) {
      lane.release(buffer);
      return nullptr;
    }
    lane.push({buffer, size, lane.radius, lane.line_count, ends_table});
    if (!ends_table) return buffer_for(lane, lock);
    drain(lock);
    tell(lock);
    return nullptr;
  }

 private:
  bool start_helper() {
    auto* first = new (std::nothrow) char[TableStream::kBufferSize + TableStream::kSlack];
    if (first == nullptr) return false;
    std::unique_ptr<Lane> lane(new (std::nothrow) Lane(*this, true, first, options_.kept_points));
    if (!lane) {
      delete[] first;
      return false;
    }
    lane->storage[0].reset(first);
    Lane* const helper = lane.get();
    StartThread start = [helper, this] {
      try {
        helper->thread = std::thread([helper, this] { help(*helper); });
        return true;
      } catch (const std::exception&) {
        // std::system_error when the system has no thread to give,
        // std::bad_alloc when the thread's own state cannot be allocated.
        return false;
      }
    };
    // Counted before it runs, so that the owner never finds the run over
    // before a helper has begun.
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      lanes_.push_back(std::move(lane));
      ++helpers_running_;
    }
    const bool started = options_.start_hook ? options_.start_hook(start) : start();
    if (!started) {
      const std::lock_guard<std::mutex> lock(mutex_);
      lanes_.pop_back();
      --helpers_running_;
    }
    return started;
  }

  // A helper's thread.
  void help(Lane& lane) {
    make_tables(lane);
    lane.builder.reset();
    const std::lock_guard<std::mutex> lock(mutex_);
    lane.free_spare_buffers();
    --helpers_running_;
    notify();
  }

  void join_helpers() {
    for (const std::unique_ptr<Lane>& lane : lanes_) {
      if (lane->thread.joinable()) lane->thread.join();
    }
  }

  // Takes table after table until none is left for the lane. The owner
  // then waits until the helpers have ended, and returns true when there
  // are tables they gave back.
  bool make_tables(Lane& lane) {
    for (;;) {
      char* buffer = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!claim(lane)) return lane.helper ? false : wait_for_helpers(lock);
        buffer = buffer_for(lane, lock);
        if (buffer == nullptr) continue;
      }
      lane.stream.restart(buffer);
      std::int32_t line_count = 0;
      try {
        line_count = lane.builder->build(lane.radius);
      } catch (const std::bad_alloc&) {
        // Nothing was written: the stream still has the buffer it began.
        lane.stream.restart(nullptr);
        if (!short_of_memory(lane, buffer)) throw;
        continue;
      }
      // A table given back, or a run that stopped, drops the rest.
      if (!lane.stream.accepting()) continue;
      lane.line_count = line_count;
      lane.stream.end_part();
    }
  }

  // On the owner's thread, once it takes no more tables: waits until every
  // helper has ended, writing what comes to its turn meanwhile. True when
  // tables were given back, to be made again.
  bool wait_for_helpers(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      drain(lock);
      tell(lock);
      if (helpers_running_ == 0) break;
      changed_.wait(lock);
    }
    // With every helper gone, what is still queued waits for a table given
    // back, or for none, when the run stopped or no more tables are wanted.
    return !stop_ && !returned_.empty() && !progress_.stopped();
  }

  // Gives the lane the next table, the first of those given back if any;
  // false when there is none for it.
  bool claim(Lane& lane) {
    if (stop_ || lane.quit || (lane.helper && fallback_) || progress_.stopped()) return false;
    if (!returned_.empty()) {
      const auto least = std::min_element(returned_.begin(), returned_.end());
      lane.radius = *least;
      returned_.erase(least);
      return true;
    }
    if (next_ > last_) return false;
    lane.radius = next_++;
    return true;
  }

  // A buffer for the lane's table, once it may have one. nullptr
  // when the run stops, or the lane gives up its table: a helper once the
  // run goes on with the owner alone, the owner for a table given back
  // that comes before its own.
  char* buffer_for(Lane& lane, std::unique_lock<std::mutex>& lock) {
    std::uint64_t failed_at = changes_ - 1;  // when allocating last failed
    for (;;) {
      drain(lock);
      tell(lock);
      if (stop_) return nullptr;
      const bool next_in_file = lane.radius == head_;
      if (fallback_ && !next_in_file &&
          (lane.helper || std::find(returned_.begin(), returned_.end(), head_) !=
                              returned_.end())) {
        give_back(lane, /*all=*/lane.helper);
        return nullptr;
      }
      // A lane whose table is not next keeps one buffer free at all times,
      // so that it can go on once it is, whatever memory is left.
      const std::size_t kept_free = next_in_file ? 0 : 1;
      if (lane.free_count > kept_free) return lane.free_[--lane.free_count];
      // Where memory ran short, allocating is tried again once something
      // has changed.
      if (lane.allocated < kLaneBuffers && changes_ != failed_at) {
        const std::uint64_t seen = changes_;
        lock.unlock();
        auto* buffer = new (std::nothrow) char[TableStream::kBufferSize + TableStream::kSlack];
        lock.lock();
        if (buffer != nullptr) {
          lane.adopt(buffer);
          continue;
        }
        failed_at = seen;
        // What changed while the lock was free is not waited for.
        if (changes_ != seen) continue;
      }
      changed_.wait(lock);
    }
  }

  // The lane could not have the memory for its table, of which nothing is
  // written. A helper gives it back and quits; the owner waits for the
  // helpers to quit, to go on alone. False when the owner was alone.
  bool short_of_memory(Lane& lane, char* buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    lane.release(buffer);
    if (!lane.helper && helpers_running_ == 0) return false;
    returned_.push_back(lane.radius);
    fallback_ = true;
    notify();
    if (lane.helper) {
      give_back(lane, /*all=*/true);
      return true;
    }
    wait_for_helpers(lock);
    return true;
  }

  // Gives back the lane's table and drops its buffers; with `all`, also
  // the tables it has finished whose turn has not come, and the lane quits.
  void give_back(Lane& lane, bool all) {
    auto give = [this](std::int32_t radius) {
      if (std::find(returned_.begin(), returned_.end(), radius) == returned_.end()) {
        returned_.push_back(radius);
      }
    };
    if (all) lane.quit = true;
    give(lane.radius);
    // Slots of the table next in the file stay, since part of it may be
    // written.
    lane.drop_slots([&](std::int32_t radius) {
      const bool dropped = radius != head_ && (all || radius == lane.radius);
      if (dropped) give(radius);
      return dropped;
    });
    if (all) lane.free_spare_buffers();
    notify();
  }

  // Writes the buffers whose turn has come, unless another thread is at it.
  void drain(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;
    writing_ = true;
    for (;;) {
      Lane* from = nullptr;
      Slot slot;
      for (const std::unique_ptr<Lane>& lane : lanes_) {
        if (lane->take(head_, slot)) {
          from = lane.get();
          break;
        }
      }
      if (from == nullptr) break;
      if (!stop_ && slot.size > 0) {
        head_started_ = true;
        lock.unlock();
        const int error_number = sink_.write(slot.data, slot.size);
        lock.lock();
        if (error_number != 0) {
          write_error_ = error_number;
          stop_ = true;
        }
      }
      from->release(slot.data);
      if (slot.ends_table && !stop_) {
        line_counts_[static_cast<std::size_t>(head_)] = slot.line_count;
        ++head_;
        head_started_ = false;
      }
      notify();
    }
    writing_ = false;
  }

  // On the owner's thread, tells progress and the stream what has
  // happened since it last did.
  void tell(std::unique_lock<std::mutex>& lock) {
    if (std::this_thread::get_id() != owner_) return;
    const std::int32_t head = head_;
    const bool head_started = head_started_;
    const int write_error = write_error_;
    lock.unlock();
    for (; told_done_ + 1 < head; ++told_done_) {
      const std::int32_t radius = told_done_ + 1;
      if (told_begun_ < radius) progress_.table_begun(told_begun_ = radius);
      progress_.table_done(radius, line_counts_[static_cast<std::size_t>(radius)]);
    }
    if (head_started && told_begun_ < head) progress_.table_begun(told_begun_ = head);
    if (write_error != 0) stream_.fail("write", write_error);
    lock.lock();
  }

  // Wakes every thread that waits for a change. Call with the lock held.
  void notify() {
    ++changes_;
    changed_.notify_all();
  }

  TableStream& stream_;
  ByteSink& sink_;
  TableProgress& progress_;
  TableRunOptions options_;
  const std::int32_t last_;
  const std::thread::id owner_ = std::this_thread::get_id();

  std::mutex mutex_;
  std::condition_variable changed_;  // a buffer written, a lane quit, the run stopped
  std::uint64_t changes_ = 0;        // notify() calls so far
  std::vector<std::unique_ptr<Lane>> lanes_;  // the owner's first
  std::int32_t next_;                // the first table nobody has taken
  std::vector<std::int32_t> returned_;  // tables given back, to be made again
  std::int32_t head_;                // the table whose bytes go next
  bool head_started_ = false;        // some of them have gone
  bool writing_ = false;             // a thread is writing buffers
  bool stop_ = false;                // a write failed, or the owner gave up
  bool fallback_ = false;            // the owner goes on alone
  int write_error_ = 0;
  unsigned helpers_running_ = 0;
  // Set for each table once it is written, before head_ passes it.
  std::vector<std::int32_t> line_counts_;

  // The owner's alone: what progress has been told.
  std::int32_t told_begun_;
  std::int32_t told_done_;
};

char* Lane::pass(char* buffer, std::size_t size, bool ends_part) {
  return run_.pass(*this, buffer, size, ends_part);
}

}  // namespace

void write_tables(TableStream& stream, std::int32_t first, std::int32_t last,
                  TableProgress& progress, TableRunOptions options) {
  if (first > last) return;
  ByteSink* const sink = stream.sink_for_run();
  if (sink == nullptr) return;
  Run(stream, *sink, first, last, progress, options).write();
}

}  // namespace vantrel
