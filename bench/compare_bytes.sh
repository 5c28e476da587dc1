#!/usr/bin/env bash
# Compares the files two builds of cardtool write, byte for byte: a new card
# file from FIRST.txt, FIRST.txt appended again (CARD.BAK then holds the
# first card file), SECOND.txt appended, and a rebuild of the indexes.
# Prints each step and the files that differ; exits 1 when any do.
#
# Usage: bench/compare_bytes.sh OLD_CARDTOOL NEW_CARDTOOL FIRST.txt SECOND.txt
set -euo pipefail
old=$1 new=$2 first=$3 second=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/old" "$work/new"
differ=0

step() {
  local what=$1
  shift
  for side in old new; do
    local tool=$old
    [[ $side == new ]] && tool=$new
    "$tool" "$@" "$work/$side" > "$work/$side.out" 2>&1 || { echo "$what: $side cardtool failed"; cat "$work/$side.out"; exit 1; }
  done
  # CARDUID.DAT, the cards' UIDs beside the sixteen files, holds random
  # UIDs: it differs from run to run by design.
  local files
  files=$(cd "$work/old" && ls | grep -vx CARDUID.DAT || true)
  if [[ "$files" != "$(cd "$work/new" && ls | grep -vx CARDUID.DAT || true)" ]]; then
    echo "$what: the file lists differ"
    differ=1
  fi
  local bad=()
  for f in $files; do cmp -s "$work/old/$f" "$work/new/$f" || bad+=("$f"); done
  if [[ ${#bad[@]} -eq 0 ]]; then
    echo "$what: $(echo "$files" | wc -l) files identical ($(du -sb "$work/new" | cut -f1) bytes)"
  else
    echo "$what: differ: ${bad[*]}"
    differ=1
  fi
}

step "import into a new card file" import "$first"
step "the same file appended" import "$first"
step "a second file appended" import "$second"
step "indexes rebuilt" reindex
exit $differ
