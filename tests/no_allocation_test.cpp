// What the headers promise of every view once its objects are built: a
// view, a mark, a line of sight, a symmetric view and a fog update allocate
// nothing, from C++ and from C, wherever the viewer stands. A program of its
// own, since it counts every allocation by replacing operator new.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantrel/field_of_view.h"
#include "vantrel/fog_of_war.h"
#include "vantrel/line_of_sight.h"
#include "vantrel/sight.h"
#include "vantrel/symmetric_view.h"
#include "vantrel/table.h"
#include "vantrel/vantrel.h"

namespace {

// Atomic: fog of war's threads would allocate on threads of their own.
std::atomic<long> allocations{0};

// Counts every call before it allocates. A size of 0 asks malloc for one byte, so each call still
// gets its own block. A failed malloc throws std::bad_alloc, as the throwing forms of operator new
// must.
void* allocate(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Replacing the global forms sends every new in this program through the counter: the library's,
// the standard library's and gtest's.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms count the same way. On failure they return null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
// The deletes only free and never decrement, so the counter measures how many allocations were
// made, not how many blocks are alive. The sized forms ignore the size, since free needs none.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vantrel {
namespace {

// A 50 by 40 map, and tables up to radius 9, each built before any counting starts.
constexpr int kWidth = 50;
constexpr int kHeight = 40;
constexpr int kRadius = 9;

// A named check, run once for each viewer cell. The std::function is built with the array, before
// its counting window opens, so only calling it is measured.
struct Call {
  const char* name;
  std::function<void(Cell viewer)> run;
};

TEST(NoAllocation, NoViewAllocatesOnceItsObjectsAreBuilt) {
  std::mt19937 random(5);
  std::bernoulli_distribution wall(0.2);
  // About one cell in five is a wall. The fixed seed 5 gives the same map on every run.
  std::vector<std::uint8_t> opaque(kWidth * kHeight);
  for (std::uint8_t& cell : opaque) cell = wall(random) ? 1 : 0;
  std::vector<std::uint8_t> in_view(opaque.size());
  std::vector<std::uint8_t> explored(opaque.size());
  // The map is read row-major: (x, y) is byte y * 50 + x. The lambda captures a raw pointer, so
  // calling it allocates nothing.
  auto is_opaque = [map = opaque.data()](std::int32_t x, std::int32_t y) {
    return map[y * kWidth + x] != 0;
  };
  // Viewers in the middle, at the edges and in the corners; enough of them
  // that a fog of two threads shares each update.
  std::vector<Cell> viewers;
  // Radii are 1 + (x + y) % 9, so they range from 1 to 9. For example, (4, 3) gets radius 8. Every
  // one of these radii is prepared in the Sight below.
  std::vector<Viewer> viewers_of_radius;
  std::vector<vantrel_cell> c_viewers;
  // Every second column and every third row: 25 columns times 14 rows gives 350 viewers. Rows 0
  // and 39 and column 0 put viewers on three edges.
  for (int y = 0; y < kHeight; y += 3) {
    for (int x = 0; x < kWidth; x += 2) {
      viewers.push_back(Cell{x, y});
      viewers_of_radius.push_back(Viewer{Cell{x, y}, 1 + (x + y) % kRadius});
      c_viewers.push_back(vantrel_cell{x, y});
    }
  }
  // Column 49 is odd, so the grid never reaches it; this adds the bottom-right corner, making 351
  // cells. It goes into `viewers` only.
  viewers.push_back(Cell{kWidth - 1, kHeight - 1});
  // The grid gives 351 cells, above the 256 the test requires.
  ASSERT_GE(viewers.size(), 256u);

  // Everything built first.
  const FieldOfView view(make_table(kRadius));
  const LineOfSight line(view);
  const SymmetricView symmetric(view);
  const Sight sight(kRadius);
  // Each radius is prepared now, so field_of_view and line_of_sight below only look up what is
  // already built.
  for (int radius = 1; radius <= kRadius; ++radius) sight.prepare(radius);
  FogOfWar alone(1);
  FogOfWar shared(2);
  vantrel_table* c_table = nullptr;
  vantrel_fov* c_fov = nullptr;
  vantrel_fog* c_fog = nullptr;
  // ASSERT returns from the test on failure, so nothing below runs without all three C objects.
  ASSERT_EQ(vantrel_table_make(kRadius, &c_table), VANTREL_OK);
  ASSERT_EQ(vantrel_fov_new(c_table, &c_fov), VANTREL_OK);
  ASSERT_EQ(vantrel_fog_new(2, &c_fog), VANTREL_OK);
  // The C API builds a line of sight and a symmetric view at their first
  // use.
  int seen = 0;
  // These warm-up calls run before any count is taken. Whatever the C API builds at first use is
  // therefore outside every measured window.
  ASSERT_EQ(vantrel_fov_sees(c_fov, 0, 0, 1, 1, kWidth, kHeight, opaque.data(), 0, &seen),
            VANTREL_OK);
  ASSERT_EQ(vantrel_fov_compute_with(c_fov, 0, 0, kWidth, kHeight, opaque.data(),
                                     in_view.data(), VANTREL_SYMMETRIC),
            VANTREL_OK);
  // Fog of war of symmetric views gives its threads their scratch at the
  // first update.
  shared.update(symmetric, viewers, kWidth, kHeight, opaque, in_view);
  // The C fog's first symmetric update, also made before counting.
  ASSERT_EQ(vantrel_fog_update(c_fog, c_fov, c_viewers.data(), c_viewers.size(), kWidth, kHeight,
                               opaque.data(), in_view.data(), nullptr, VANTREL_SYMMETRIC),
            VANTREL_OK);

  const std::span<const std::uint8_t> map(opaque);
  const Cell far{kWidth / 2, kHeight / 2};
  // The list is sized by list_capacity for facing walls, and the scratch by scratch_size. The
  // calls below write into these without growing them.
  std::vector<Cell> list(view.list_capacity(Walls::kFacing));
  std::vector<std::uint8_t> scratch(symmetric.scratch_size());
  const Call calls[] = {
      {"FieldOfView::compute of bytes",
       [&](Cell at) { view.compute(at, kWidth, kHeight, map, in_view, Walls::kUnseen); }},
      {"FieldOfView::compute of a predicate",
       [&](Cell at) { view.compute(at, kWidth, kHeight, is_opaque, in_view); }},
      {"FieldOfView::mark",
       [&](Cell at) {
         view.mark(at, kWidth, kHeight, map, in_view);
         view.mark(at, kWidth, kHeight, map, in_view, Walls::kFacing);
       }},
      {"FieldOfView::compute, facing walls",
       [&](Cell at) { view.compute(at, kWidth, kHeight, map, in_view, Walls::kFacing); }},
      {"FieldOfView::compute through a cone",
       [&](Cell at) { view.compute(at, kWidth, kHeight, map, in_view, Cone{30, 100}); }},
      {"FieldOfView::list",
       [&](Cell at) {
         std::fill(in_view.begin(), in_view.end(), 0);
         // `seen` takes the results of lists and lines of sight, so they are used, and the check
         // at the end needs at least one to be nonzero.
         seen += static_cast<int>(
             view.list(at, kWidth, kHeight, map, in_view, list, Walls::kFacing));
       }},
      {"LineOfSight::sees",
       [&](Cell at) {
         // Sight is tested both from the viewer to the centre (25, 20) and back, with a byte map
         // and a predicate and with each wall mode.
         seen += line.sees(at, far, kWidth, kHeight, map) ? 1 : 0;
         seen += line.sees(far, at, kWidth, kHeight, is_opaque, Walls::kUnseen) ? 1 : 0;
         seen += line.sees(far, at, kWidth, kHeight, map, Walls::kFacing) ? 1 : 0;
         seen += line.sees_both_ways(at, far, kWidth, kHeight, map, Walls::kFacing) ? 1 : 0;
       }},
      {"SymmetricView::compute",
       [&](Cell at) { symmetric.compute(at, kWidth, kHeight, map, in_view); }},
      {"SymmetricView::compute through a cone, facing walls",
       [&](Cell at) {
         symmetric.compute(at, kWidth, kHeight, map, in_view, Cone{200, 70}, Walls::kFacing);
       }},
      {"SymmetricView::mark",
       [&](Cell at) { symmetric.mark(at, kWidth, kHeight, map, in_view, scratch); }},
      {"LineOfSight::sees through a cone",
       [&](Cell at) {
         seen += line.sees(far, at, kWidth, kHeight, map, Cone{45, 90}, Walls::kFacing) ? 1 : 0;
       }},
      {"FieldOfView::list through a cone",
       [&](Cell at) {
         std::fill(in_view.begin(), in_view.end(), 0);
         seen += static_cast<int>(view.list(at, kWidth, kHeight, map, in_view, list, Cone{0, 30},
                                            Walls::kFacing));
       }},
      {"Sight's views",
       [&](Cell at) {
         // Radii 9 and 3 were both prepared above, so these lookups build nothing.
         sight.field_of_view(kRadius).mark(at, kWidth, kHeight, map, in_view);
         seen += sight.line_of_sight(3).sees(at, far, kWidth, kHeight, map) ? 1 : 0;
       }},
      {"vantrel_fov_compute_with",
       [&](Cell at) {
         vantrel_fov_compute(c_fov, at.x, at.y, kWidth, kHeight, opaque.data(), in_view.data());
         vantrel_fov_compute_with(c_fov, at.x, at.y, kWidth, kHeight, opaque.data(),
                                  in_view.data(), VANTREL_SYMMETRIC | VANTREL_WALLS_UNSEEN);
         vantrel_fov_mark(c_fov, at.x, at.y, kWidth, kHeight, opaque.data(), in_view.data(), 0);
       }},
      {"vantrel_fov_sees",
       [&](Cell at) {
         int sees = 0;
         vantrel_fov_sees(c_fov, at.x, at.y, far.x, far.y, kWidth, kHeight, opaque.data(), 0,
                          &sees);
         seen += sees;
       }},
  };
  for (const Call& call : calls) {
    // The trace is set before `before` is read, so whatever its message allocates falls outside
    // the window.
    SCOPED_TRACE(call.name);
    const long before = allocations;
    // Each check runs for all 351 cells. Any allocation, on any thread, raises the atomic counter.
    for (const Cell& at : viewers) call.run(at);
    EXPECT_EQ(allocations - before, 0);
  }

  // Fog of war, on the calling thread and shared with another.
  const struct {
    const char* name;
    std::function<void()> run;
  } updates[] = {
      {"FogOfWar::update, one thread",
       [&] { alone.update(view, viewers, kWidth, kHeight, map, in_view, explored); }},
      {"FogOfWar::update, two threads",
       [&] { shared.update(view, viewers, kWidth, kHeight, map, in_view, explored); }},
      {"FogOfWar::update of a Sight",
       [&] { shared.update(sight, viewers_of_radius, kWidth, kHeight, map, in_view); }},
      {"FogOfWar::update of a symmetric view",
       [&] { shared.update(symmetric, viewers, kWidth, kHeight, map, in_view, explored); }},
      {"vantrel_fog_update, symmetric",
       [&] {
         EXPECT_EQ(vantrel_fog_update(c_fog, c_fov, c_viewers.data(), c_viewers.size(), kWidth,
                                      kHeight, opaque.data(), in_view.data(), explored.data(),
                                      VANTREL_SYMMETRIC | VANTREL_WALLS_FACING),
                   VANTREL_OK);
       }},
      {"vantrel_fog_update",
       [&] {
         EXPECT_EQ(vantrel_fog_update(c_fog, c_fov, c_viewers.data(), c_viewers.size(), kWidth,
                                      kHeight, opaque.data(), in_view.data(), explored.data(), 0),
                   VANTREL_OK);
       }},
  };
  // Twenty rounds of each update reuse the same FogOfWar and C fog, whose threads wait between
  // updates.
  for (const auto& update : updates) {
    SCOPED_TRACE(update.name);
    const long before = allocations;
    // The trace is again set up before `before` is read, so only the 20 updates are counted.
    for (int round = 0; round < 20; ++round) update.run();
    EXPECT_EQ(allocations - before, 0);
  }
  EXPECT_GT(seen, 0);

  // Freed in the reverse order of their creation: the fog, then the view, then the table the view
  // was built from.
  vantrel_fog_free(c_fog);
  vantrel_fov_free(c_fov);
  vantrel_table_free(c_table);
}

}  // namespace
}  // namespace vantrel
