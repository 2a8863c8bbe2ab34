#!/usr/bin/env bash
# Runs the commands of docs/tool.md as a reader pastes them, block after
# block in one directory that holds a copy of docs/, with the tools of
# BUILD_DIR on the path. Each block must end with status 0, and each of its
# lines "# TEXT" that follows a command is a line the block must print.
# Usage: tests/doc_commands_check.sh BUILD_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*"; exit 1; }

cp -R "$root/docs" "$work/docs"
awk -v dir="$work" '
  /^```sh$/ { on = 1; n++; file = sprintf("%s/block%02d.sh", dir, n); printf "" > file; next }
  /^```/ { on = 0 }
  on { print >> file }
' "$root/docs/tool.md"
blocks=("$work"/block*.sh)
[ -e "${blocks[0]}" ] || fail "docs/tool.md has no shell block"
cd "$work"
for block in "${blocks[@]}"; do
  name="docs/tool.md, block $(basename "$block" .sh | tr -dc 0-9 | sed 's/^0*//')"
  # vantrel ends a good run with status 1, as its page says; a pasted block
  # goes on after it, so each block runs without -e, its last status kept.
  if ! PATH="$build:$PATH" bash "$block" >"$work/out.txt" 2>&1; then
    cat "$work/out.txt"
    fail "$name ends with a failure"
  fi
  while IFS= read -r expected; do
    grep -qxF -- "$expected" "$work/out.txt" || {
      cat "$work/out.txt"
      fail "$name does not print \"$expected\""
    }
  done < <(sed -n 's/^# //p' "$block")
done
echo "ok: the ${#blocks[@]} blocks of commands of docs/tool.md"
