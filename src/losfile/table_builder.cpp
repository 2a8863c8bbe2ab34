#include "losfile/table_builder.h"

#include <algorithm>
#include <limits>

#include "lib/table/line_walk.h"

namespace vantrel {

// Every entry must fit a buffer of the stream, even a single longest one.
static_assert(LineEntryText::room(std::numeric_limits<MinorCoord>::max()) <=
              TableStream::kBufferSize);

std::int32_t TableBuilder::build(std::int32_t radius) {
  sweep_table(radius, endpoints_);
  const std::vector<EndpointList::Entry>& entries = endpoints_.entries();
  const auto count = static_cast<std::int32_t>(entries.size());
  const std::int32_t largest = std::max(count, radius);
  if (LineEntryText::can_put(largest)) text_.prepare(largest);
  const std::size_t room = walk_room(static_cast<std::size_t>(radius));
  if (walk_.size() < room) walk_.resize(room);

  write_table_opening(stream_, radius);
  write_line_count(stream_, count);
  // Once the stream drops writes, the rest of the table is not worth its
  // walks.
  for (std::int32_t number = 1; number <= count && stream_.accepting(); ++number) {
    const EndpointList::Entry& entry = entries[static_cast<std::size_t>(count - number)];
    const MinorCoord* kept = endpoints_.kept_walk(entry);
    const CompactWalk walk =
        kept != nullptr
            ? CompactWalk{entry.end, {kept, static_cast<std::size_t>(walk_length(entry.end))}}
            : compute_walk(entry.end, walk_.data());
    write_line_entry(stream_, text_, number, walk);
  }
  write_table_closing(stream_);
  return count;
}

}  // namespace vantrel
