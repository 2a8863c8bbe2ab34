// The calls that JavaScript needs beyond the C API, which it otherwise calls
// as it stands (vantrel.h): views with a cone given as two numbers, a list
// of the cells in view in every mode, and the view of a map that
// JavaScript holds, read through a callback as rot.js reads one. Each reports as the C API does: a status, and vantrel_last_error()'s
// text, which these set through the C API's own failures or leave as the
// last call of the C API left it.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "vantrel/field_of_view.h"
#include "vantrel/table.h"
#include "vantrel/vantrel.h"

namespace {

// Memory kept back so that running out of it can be reported: the exception
// that reports it (std::bad_alloc, caught by the C API) is itself allocated
// on the heap by emscripten, and with no byte left the module would abort
// instead. Taken again by the next allocation that finds room for it.
constexpr std::size_t kReserve = 64 * 1024;
void* reserve = std::malloc(kReserve);

}  // namespace

// The program's operator new (the library's, as WebAssembly links it),
// which gives the reserve back before it reports running out of memory.
void* operator new(std::size_t size) {
  if (reserve == nullptr) reserve = std::malloc(kReserve);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// rot.js's lightPasses(x, y) of the map being viewed, which the module's
// JavaScript sets (setLightPasses, pre.js) before each view and clears
// after it.
EM_JS(int, light_passes, (int x, int y), { return vantrelLightPasses(x, y) ? 1 : 0; });

// The square of cells within `reach` of (x, y) on either axis, cut to a
// map of width x height: columns `left` to `right`, rows `top` to
// `bottom`. Found in 64 bits, which a viewer near the end of int needs.
struct Square {
  int left;
  int top;
  int right;
  int bottom;
};
Square square_around(int x, int y, int width, int height, int reach) {
  auto clip = [](std::int64_t at, int size) {
    return static_cast<int>(std::clamp<std::int64_t>(at, 0, size - 1));
  };
  return Square{clip(std::int64_t{x} - reach, width), clip(std::int64_t{y} - reach, height),
                clip(std::int64_t{x} + reach, width), clip(std::int64_t{y} + reach, height)};
}

// Writes to `cells` each set byte of the square of `reach` around the
// viewer (within the map), the viewer's first, then row by row, clearing
// them: the view is all zero again after.
std::size_t take_square(std::uint8_t* in_view, int x, int y, int width, int height, int reach,
                        vantrel_cell* cells) {
  in_view[static_cast<std::ptrdiff_t>(y) * width + x] = 0;
  cells[0] = vantrel_cell{x, y};
  const auto [left, top, right, bottom] = square_around(x, y, width, height, reach);
  std::size_t count = 1;
  for (int row = top; row <= bottom; ++row) {
    std::uint8_t* const line = in_view + static_cast<std::ptrdiff_t>(row) * width;
    for (int column = left; column <= right; ++column) {
      if (line[column] == 0) continue;
      line[column] = 0;
      cells[count++] = vantrel_cell{column, row};
    }
  }
  return count;
}

// Clears the bytes of the `count` cells listed at `cells`, which lie in the
// square of `reach` around the viewer: a row at a time where they fill
// much of it, which costs less than a store a cell.
void clear_listed(std::uint8_t* in_view, int x, int y, int width, int height, int reach,
                  const vantrel_cell* cells, std::size_t count) {
  const auto [left, top, right, bottom] = square_around(x, y, width, height, reach);
  const auto columns = static_cast<std::size_t>(right - left + 1);
  if (count * 8 < columns * static_cast<std::size_t>(bottom - top + 1)) {
    for (std::size_t c = 0; c < count; ++c) {
      in_view[static_cast<std::ptrdiff_t>(cells[c].y) * width + cells[c].x] = 0;
    }
    return;
  }
  for (int row = top; row <= bottom; ++row) {
    std::memset(in_view + static_cast<std::ptrdiff_t>(row) * width + left, 0, columns);
  }
}

}  // namespace

extern "C" {

// The C API's views with a cone given as numbers, as JavaScript passes them:
// `has_cone` 0 for the whole view.
EMSCRIPTEN_KEEPALIVE vantrel_status vantrel_web_compute(const vantrel_fov* fov, int32_t x,
                                                        int32_t y, int32_t width, int32_t height,
                                                        const uint8_t* opaque, uint8_t* in_view,
                                                        unsigned options, int has_cone,
                                                        double direction, double cone_width) {
  if (has_cone == 0) {
    return vantrel_fov_compute_with(fov, x, y, width, height, opaque, in_view, options);
  }
  return vantrel_fov_compute_cone(fov, x, y, width, height, opaque, in_view, options,
                                  vantrel_cone{direction, cone_width});
}

// vantrel_fov_sees, and the symmetric view through a cone, which the C API's
// sees does not take: its byte of the whole view made in `in_view`, width *
// height bytes all 0, which are all 0 again on return.
EMSCRIPTEN_KEEPALIVE vantrel_status vantrel_web_sees(const vantrel_fov* fov, int32_t x, int32_t y,
                                                     int32_t target_x, int32_t target_y,
                                                     int32_t width, int32_t height,
                                                     const uint8_t* opaque, uint8_t* in_view,
                                                     unsigned options, int has_cone,
                                                     double direction, double cone_width,
                                                     int* sees) {
  if (has_cone == 0) {
    return vantrel_fov_sees(fov, x, y, target_x, target_y, width, height, opaque, options, sees);
  }
  if ((options & VANTREL_SYMMETRIC) == 0) {
    return vantrel_fov_sees_cone(fov, x, y, target_x, target_y, width, height, opaque, options,
                                 vantrel_cone{direction, cone_width}, sees);
  }
  *sees = 0;
  if (target_x < 0 || target_y < 0 || target_x >= width || target_y >= height) {
    // The C API's own message, from a call that checks the target too.
    return vantrel_fov_sees(fov, x, y, target_x, target_y, width, height, opaque,
                            options & ~VANTREL_SYMMETRIC, sees);
  }
  const vantrel_status status = vantrel_fov_compute_cone(
      fov, x, y, width, height, opaque, in_view, options, vantrel_cone{direction, cone_width});
  if (status != VANTREL_OK) return status;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  *sees = in_view[static_cast<std::ptrdiff_t>(target_y) * width + target_x];
  std::memset(in_view, 0, size);
  return VANTREL_OK;
}

// vantrel_fov_mark in every mode, a cone given as numbers. The symmetric
// view, which the C API marks without a cone, is made through a cone over
// the whole map in `in_view` (width * height bytes, all 0, and all 0 again
// on return), then added to `view` around the viewer.
EMSCRIPTEN_KEEPALIVE vantrel_status vantrel_web_mark(const vantrel_fov* fov, int32_t x, int32_t y,
                                                     int32_t width, int32_t height,
                                                     const uint8_t* opaque, uint8_t* view,
                                                     uint8_t* in_view, unsigned options,
                                                     int has_cone, double direction,
                                                     double cone_width, uint8_t* scratch,
                                                     size_t scratch_size) {
  if ((options & VANTREL_SYMMETRIC) == 0) {
    if (has_cone == 0) return vantrel_fov_mark(fov, x, y, width, height, opaque, view, options);
    return vantrel_fov_mark_cone(fov, x, y, width, height, opaque, view, options,
                                 vantrel_cone{direction, cone_width});
  }
  if (has_cone == 0) {
    return vantrel_fov_mark_symmetric(fov, x, y, width, height, opaque, view,
                                      options & ~VANTREL_SYMMETRIC, scratch, scratch_size);
  }
  const vantrel_status status = vantrel_fov_compute_cone(
      fov, x, y, width, height, opaque, in_view, options, vantrel_cone{direction, cone_width});
  if (status != VANTREL_OK) return status;
  const auto [left, top, right, bottom] =
      square_around(x, y, width, height, vantrel_fov_radius(fov) + 1);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * width + column;
      view[at] = static_cast<uint8_t>(view[at] | in_view[at]);
      in_view[at] = 0;
    }
  }
  return VANTREL_OK;
}

// Clears the rows `top` to `bottom`, columns `left` to `right`, of a map
// `width` bytes a row.
EMSCRIPTEN_KEEPALIVE void vantrel_web_clear_box(uint8_t* bytes, int32_t width, int32_t left,
                                               int32_t top, int32_t right, int32_t bottom) {
  for (int row = top; row <= bottom; ++row) {
    std::memset(bytes + static_cast<std::ptrdiff_t>(row) * width + left, 0,
                static_cast<std::size_t>(right - left + 1));
  }
}

// The cells in view as a list, in every mode, the viewer's first. `in_view` holds width *
// height bytes, all 0, and is all 0 again on return; `cells` holds
// vantrel_fov_list_capacity(fov, VANTREL_WALLS_FACING) cells, and `scratch`
// vantrel_fov_symmetric_scratch_size(fov) bytes. The cells come in the
// order the lines reach them, or row by row for the symmetric view. The
// symmetric view through a cone is made over the whole map, then read
// around the viewer, so that its facing walls are those of
// vantrel_fov_compute_cone.
EMSCRIPTEN_KEEPALIVE vantrel_status vantrel_web_list(
    const vantrel_fov* fov, int32_t x, int32_t y, int32_t width, int32_t height,
    const uint8_t* opaque, uint8_t* in_view, unsigned options, int has_cone, double direction,
    double cone_width, uint8_t* scratch, size_t scratch_size, vantrel_cell* cells,
    size_t capacity, size_t* count) {
  *count = 0;
  vantrel_status status;
  if ((options & VANTREL_SYMMETRIC) == 0) {
    if (has_cone == 0) {
      status = vantrel_fov_list(fov, x, y, width, height, opaque, in_view, options, cells,
                                capacity, count);
    } else {
      status = vantrel_fov_list_cone(fov, x, y, width, height, opaque, in_view, options,
                                     vantrel_cone{direction, cone_width}, cells, capacity,
                                     count);
    }
    clear_listed(in_view, x, y, width, height, vantrel_fov_radius(fov) + 1, cells, *count);
    return status;
  }
  if (has_cone != 0) {
    status = vantrel_fov_compute_cone(fov, x, y, width, height, opaque, in_view, options,
                                      vantrel_cone{direction, cone_width});
  } else {
    status = vantrel_fov_mark_symmetric(fov, x, y, width, height, opaque, in_view,
                                        options & ~VANTREL_SYMMETRIC, scratch, scratch_size);
  }
  if (status != VANTREL_OK) return status;
  *count = take_square(in_view, x, y, width, height, vantrel_fov_radius(fov) + 1, cells);
  return VANTREL_OK;
}

// A field of view for rot.js's FOV, by the table of `radius`; nullptr when
// the radius is out of range or memory runs out. Freed by
// vantrel_web_light_passes_free.
EMSCRIPTEN_KEEPALIVE vantrel::FieldOfView* vantrel_web_light_passes_new(int radius) {
  vantrel::Error error;
  const vantrel::Table table = vantrel::make_table(radius, error);
  if (error) return nullptr;
  std::optional<vantrel::FieldOfView> view = vantrel::FieldOfView::make(table, error);
  if (!view) return nullptr;
  return new (std::nothrow) vantrel::FieldOfView(std::move(*view));
}

EMSCRIPTEN_KEEPALIVE void vantrel_web_light_passes_free(vantrel::FieldOfView* view) {
  delete view;
}

// The view from (x, y) of a map without edges that lightPasses(x, y)
// describes, cut to a cone unless `has_cone` is 0. `known` and `marks`
// each hold (2r + 1)^2 bytes around the viewer, r the view's radius.
// `known` holds what JavaScript read before the call, 1 for a cell that
// lets light pass, 2 for one that stops it, in the square of `eager` cells
// around the viewer (a call from WebAssembly for each cell costs more than
// one from JavaScript); 0 for the others, which are asked for as the lines
// reach them, once at most. `marks` is all 0. Both are all 0 again on
// return. The cells in view are written to `cells`, the viewer first, then
// in the order the lines reach them; returns their number.
EMSCRIPTEN_KEEPALIVE size_t vantrel_web_light_passes_view(const vantrel::FieldOfView* view,
                                                          int32_t x, int32_t y, int eager,
                                                          uint8_t* known, uint8_t* marks,
                                                          int has_cone, double direction,
                                                          double cone_width,
                                                          vantrel_cell* cells) {
  const int reach = view->radius();
  const int side = 2 * reach + 1;
  const auto size = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  const vantrel::Cone cone_given =
      has_cone != 0 ? vantrel::Cone{direction, cone_width} : vantrel::Cone{};
  const vantrel::Cell centre{reach, reach};
  std::size_t count;
  if (eager == reach) {
    // The whole square is known: it is a map of bytes, whose list is the
    // library's fastest walk that lists.
    for (std::size_t c = 0; c < size; ++c) known[c] = static_cast<std::uint8_t>(known[c] >> 1);
    vantrel::Error error;
    const std::span<vantrel::Cell> listed(reinterpret_cast<vantrel::Cell*>(cells), size);
    const std::span<const std::uint8_t> opaque(known, size);
    const std::span<std::uint8_t> in_view(marks, size);
    count = view->list(centre, side, side, opaque, in_view, listed, cone_given,
                       vantrel::Walls::kSeen, error);
    std::memset(known, 0, size);
    for (std::size_t c = 0; c < count; ++c) {
      marks[static_cast<std::ptrdiff_t>(cells[c].y) * side + cells[c].x] = 0;
      cells[c].x += x - reach;
      cells[c].y += y - reach;
    }
    return count;
  }
  const vantrel::detail::ConeTest cone(cone_given);
  vantrel_cell* last = cells;
  *last++ = vantrel_cell{x, y};
  // With the walls seen, each cell a line reaches is in view, and each is
  // asked whether it is opaque: the cells in view are listed as they are
  // first asked about, which turns 1 or 2 into 3 or 4. Asked again, as
  // most are (the lines cross), a cell costs a read and a test.
  const bool whole = cone.whole();
  auto first_asked = [&](std::uint8_t& cell, std::int32_t cx,
                         std::int32_t cy) __attribute__((noinline)) {
    if (cell == 0) cell = light_passes(x - reach + cx, y - reach + cy) != 0 ? 1 : 2;
    cell = static_cast<std::uint8_t>(cell + 2);
    if (whole || cone.contains(cx - reach, cy - reach)) {
      *last++ = vantrel_cell{x - reach + cx, y - reach + cy};
    }
    return cell == 4;
  };
  auto is_opaque = [known, side, &first_asked](std::int32_t cx, std::int32_t cy) {
    std::uint8_t& cell = known[static_cast<std::ptrdiff_t>(cy) * side + cx];
    return cell >= 3 ? cell == 4 : first_asked(cell, cx, cy);
  };
  view->mark(centre, side, side, is_opaque, std::span<std::uint8_t>(marks, size));
  count = static_cast<std::size_t>(last - cells);
  if (!whole) {
    std::memset(known, 0, size);
    std::memset(marks, 0, size);
    return count;
  }
  // Forgotten again: the square read before, and the cells the lines
  // reached, which are those marked and those listed.
  for (int row = reach - eager; row <= reach + eager; ++row) {
    std::memset(known + static_cast<std::ptrdiff_t>(row) * side + reach - eager, 0,
                static_cast<std::size_t>(2 * eager + 1));
  }
  for (const vantrel_cell* cell = cells + 1; cell != last; ++cell) {
    const std::ptrdiff_t at =
        static_cast<std::ptrdiff_t>(cell->y - y + reach) * side + (cell->x - x + reach);
    known[at] = 0;
    marks[at] = 0;
  }
  marks[static_cast<std::ptrdiff_t>(reach) * side + reach] = 0;
  return count;
}

}  // extern "C"
