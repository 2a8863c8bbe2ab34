#!/usr/bin/env bash
# Builds the optimized vantrel (preset bench) and measures it at one MaxLos
# (default 22400: 700 tables, 1.4 GB):
#   - CPU instructions per byte of LOS.TDF (callgrind, whole process, all
#     threads), and by part: the sweep's scan of the circles, the rest of the
#     sweep (marking the lines' cells), the line walks, the sort and the
#     coverage grid, the formatting of line entries, the rest;
#   - rounds of four runs, each into a fresh file after `sync`: dd writing as
#     many bytes from /dev/zero (bs=1M), vantrel as it runs (a thread per
#     processor), vantrel's tables on one thread (bench/write_tables_bench),
#     and vantrel under `taskset -c 0`; wall and CPU (user + system) time of
#     each, and their ratios within the round, so that the machine's moods
#     cancel. On virtual machines dd's kernel time takes one of two speeds
#     (on ours about 0.2 s, or 1.2 to 2.4 s, for 1.4 GB): each round says
#     which it met, and the ratio to dd is given for fast rounds only;
#   - vantrel-inspect checking the file, against writing it;
#   - peak resident memory of vantrel and of the check.
# Needs valgrind and GNU time (Debian packages valgrind, time) and the
# benchmarks' packages (libbenchmark-dev, libtcod-dev).
# Usage: bench/run.sh [rounds [MaxLos]]   (default 5, 22400)
set -euo pipefail

rounds=${1:-5}
max_los=${2:-22400}
root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && cmake --preset bench >/dev/null &&
  cmake --build build/bench --target vantrel vantrel-inspect write_tables_bench >/dev/null)
tool=$root/build/bench/vantrel
inspect=$root/build/bench/vantrel-inspect
one_thread=$root/build/bench/bench/write_tables_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Runs a command after `sync` into a fresh LOS.TDF; sets wall and cpu
# (seconds). vantrel ends a good run with status 1: the runs are checked by
# the file they leave.
timed() {
  rm -f LOS.TDF copy.bin
  sync
  /usr/bin/time -f '%e %U %S' -o times.txt "$@" >/dev/null || true
  read -r wall user system < <(tail -n 1 times.txt)
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

# Instructions, whole process and by part.
valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$tool" "$max_los" \
  >/dev/null 2>callgrind.log || [ $? -eq 1 ]
bytes=$(stat -c %s LOS.TDF)
total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' callgrind.log)
callgrind_annotate --inclusive=yes callgrind.out >annotated.txt 2>/dev/null
# Inclusive instructions of the functions whose names match $1.
part() { awk -v pattern="$1" '$0 ~ pattern { gsub(",", "", $1); sum += $1 } END { print sum + 0 }' annotated.txt; }
sweep=$(part ':vantrel::sweep_table\(')
scan=$(part 'skip_covered\(')
walks_in_sweep=$(part ':vantrel::compute_walk_and_cells\(')
walks=$(part ':vantrel::compute_walk\(')
sort_part=$(part '__introsort_loop|__insertion_sort|__final_insertion_sort')
grid=$(part 'memset')
append=$(part 'EndpointList::append\(')
format=$(part 'LineEntryText::put\(')
marking=$((sweep - scan - walks_in_sweep - sort_part - grid - append))
per_byte() { awk -v i="$1" -v b="$bytes" 'BEGIN { printf "%.2f", i / b }'; }
printf '%-40s %s\n' "instructions per byte ($max_los)" "$(per_byte "$total")  ($total instructions, $bytes bytes)"
printf '%-40s %s\n' "  sweep: scan of the circles" "$(per_byte "$scan")"
printf '%-40s %s\n' "  sweep: marking and taking lines" "$(per_byte "$marking")"
printf '%-40s %s\n' "  line walks" "$(per_byte $((walks_in_sweep + walks)))"
printf '%-40s %s\n' "  sort, grid, endpoint list" "$(per_byte $((sort_part + grid + append)))"
printf '%-40s %s\n' "  formatting line entries" "$(per_byte "$format")"
printf '%-40s %s\n' "  the rest" "$(per_byte $((total - sweep - walks - format)))"
rm -f LOS.TDF callgrind.out annotated.txt

megabytes=$(((bytes + (1 << 20) - 1) >> 20))
check_size() {
  if [ "$(stat -c %s LOS.TDF 2>/dev/null)" != "$bytes" ]; then
    echo "$1: LOS.TDF is not the $bytes bytes it should be" >&2
    exit 1
  fi
}
fast_dd=()
cpu_ratios=()
wall_ratios=()
dd_ratios=()
taskset_ratios=()
check_ratios=()
echo
printf '%-6s %-22s %-22s %-22s %-22s %s\n' round "dd wall/cpu (speed)" "vantrel wall/cpu" \
  "one thread wall/cpu" "taskset -c 0 wall/cpu" "check wall"
for round in $(seq "$rounds"); do
  timed dd if=/dev/zero of=copy.bin bs=1M count="$megabytes" status=none
  dd_wall=$wall dd_cpu=$cpu
  rm -f copy.bin
  timed "$one_thread" "$max_los" 1
  one_wall=$wall one_cpu=$cpu
  check_size one_thread
  timed taskset -c 0 "$tool" "$max_los"
  taskset_wall=$wall taskset_cpu=$cpu
  check_size "taskset -c 0"
  timed "$tool" "$max_los"
  tool_wall=$wall tool_cpu=$cpu
  check_size vantrel
  sync
  /usr/bin/time -f '%e' -o check.txt "$inspect" check LOS.TDF >/dev/null
  check_wall=$(cat check.txt)
  # dd's kernel time is either fast or several times slower.
  speed=$(awk -v w="$dd_wall" -v b="$bytes" 'BEGIN { print (w < b / 2e9 + 0.05) ? "fast" : "slow" }')
  printf '%-6s %-22s %-22s %-22s %-22s %s\n' "$round" "$dd_wall/$dd_cpu ($speed)" \
    "$tool_wall/$tool_cpu" "$one_wall/$one_cpu" "$taskset_wall/$taskset_cpu" "$check_wall"
  cpu_ratios+=("$(ratio "$tool_cpu" "$one_cpu")")
  wall_ratios+=("$(ratio "$tool_wall" "$one_wall")")
  taskset_ratios+=("$(ratio "$taskset_wall" "$one_wall")")
  check_ratios+=("$(ratio "$check_wall" "$tool_wall")")
  if [ "$speed" = fast ]; then dd_ratios+=("$(ratio "$tool_wall" "$dd_wall")"); fi
done
echo
summary() { printf '%s\n' "$@" | median; }
range() { printf '%s\n' "$@" | sort -g | sed -n '1p;$p' | paste -sd' ' | awk '{ print $1 " to " $2 }'; }
printf '%-44s %s\n' "CPU, vantrel / one thread" "$(summary "${cpu_ratios[@]}") median ($(range "${cpu_ratios[@]}"))"
printf '%-44s %s\n' "wall, vantrel / one thread" "$(summary "${wall_ratios[@]}") median ($(range "${wall_ratios[@]}"))"
if [ ${#dd_ratios[@]} -gt 0 ]; then
  printf '%-44s %s\n' "wall, vantrel / dd (rounds with a fast dd)" "$(summary "${dd_ratios[@]}") median ($(range "${dd_ratios[@]}"), ${#dd_ratios[@]} of $rounds rounds)"
else
  printf '%-44s %s\n' "wall, vantrel / dd" "no round met a fast dd"
fi
printf '%-44s %s\n' "wall, taskset -c 0 / one thread" "$(summary "${taskset_ratios[@]}") median ($(range "${taskset_ratios[@]}"))"
printf '%-44s %s\n' "wall, check / vantrel" "$(summary "${check_ratios[@]}") median ($(range "${check_ratios[@]}"))"

/usr/bin/time -f '%M' -o check_peak.txt "$inspect" check LOS.TDF >/dev/null
rm -f LOS.TDF
/usr/bin/time -f '%M' -o peak.txt "$tool" "$max_los" >/dev/null || true
printf '%-44s %s\n' "peak memory, vantrel / check" \
  "$(awk -v a="$(tail -n 1 peak.txt)" -v b="$(tail -n 1 check_peak.txt)" 'BEGIN { printf "%.1f MiB / %.1f MiB", a / 1024, b / 1024 }')"
