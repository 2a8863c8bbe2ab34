// write_tables_bench MaxLos threads: writes LOS.TDF in the current directory
// as vantrel does, with the given number of threads and no progress lines,
// so that bench/run.sh can time one thread on a machine with more.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "losfile/file_size.h"
#include "losfile/table_format.h"
#include "losfile/table_run.h"
#include "losfile/table_stream.h"
#include "system/file_sink.h"

namespace {

bool read_number(const char* text, unsigned& value) {
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned max_los = 0;
  unsigned threads = 0;
  if (argc != 3 || !read_number(argv[1], max_los) || !read_number(argv[2], threads) ||
      max_los < 32 || max_los > 46340u * 32 || threads == 0) {
    std::fputs("usage: write_tables_bench MaxLos threads\n", stderr);
    return 2;
  }
  const auto tables = static_cast<std::int32_t>(max_los / 32);
  vantrel::TableStream stream([](std::string_view operation, int error_number) {
    std::fprintf(stderr, "write_tables_bench: cannot %.*s LOS.TDF: %s\n",
                 static_cast<int>(operation.size()), operation.data(),
                 std::strerror(error_number));
  });
  vantrel::OpenedFile file = vantrel::open_file_sink(
      vantrel::kTableFileName, {vantrel::table_file_size_upper_bound(tables), {}});
  if (!file.sink) {
    std::fprintf(stderr, "write_tables_bench: cannot open LOS.TDF: %s\n",
                 std::strerror(file.error_number));
    return 2;
  }
  stream.attach(std::move(file.sink));
  vantrel::write_header_block(stream, tables);
  vantrel::TableProgress progress;
  vantrel::write_tables(stream, 1, tables, progress, {.threads = threads});
  stream.close();
  return stream.failed() ? 2 : 0;
}
