// One table at a time: sweeps it (lib/table_sweep.h), formats its block
// (table_format.h) and writes it through a table stream (table_stream.h).
// Prints nothing and touches no file of its own.
//
// Threads: a builder is used by one thread at a time, with its stream.
#ifndef VANTREL_TABLE_BUILDER_H_
#define VANTREL_TABLE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/table/table_sweep.h"
#include "losfile/table_format.h"
#include "losfile/table_stream.h"

namespace vantrel {

class TableBuilder {
 public:
  // `stream` must outlive the builder. `kept_points`: see EndpointList.
  explicit TableBuilder(TableStream& stream,
                        std::size_t kept_points = EndpointList::kKeptPoints)
      : stream_(stream), endpoints_(kept_points) {}
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;

  // Writes the block of the table of `radius` (1 .. 46340) to the stream and
  // returns its number of lines. Everything the table needs is allocated
  // before any of its text is written: throws std::bad_alloc with nothing
  // of the table written.
  std::int32_t build(std::int32_t radius);

 private:
  TableStream& stream_;
  EndpointList endpoints_;  // ascending; the lines are written descending
  LineEntryText text_;
  std::vector<MinorCoord> walk_;  // walks that were not kept, recomputed
};

}  // namespace vantrel

#endif  // VANTREL_TABLE_BUILDER_H_
