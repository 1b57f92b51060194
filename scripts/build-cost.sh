#!/usr/bin/env bash
# The cost of a build, read from its .ninja_log: compile seconds (each
# step's own wall time, which is CPU time on a machine that is not
# overloaded), of which test code, link seconds, and the slowest steps.
#   scripts/build-cost.sh <build folder> [how many slowest, default 15]
# Read it after a build from scratch (a clean folder, no compile cache):
# .ninja_log keeps the last run of each step only.
set -euo pipefail
log="${1:?usage: build-cost.sh <build folder> [slowest]}/.ninja_log"
top="${2:-15}"
[ -f "$log" ] || { echo "no $log" >&2; exit 1; }
# Lines: start, end (ms), mtime, output, command hash. A step with several
# outputs has one line each: counted once (same start, end and hash).
steps=$(mktemp)
trap 'rm -f "$steps"' EXIT
awk -F'\t' -v steps="$steps" '
  /^#/ { next }
  {
    key = $1 " " $2 " " $5
    if (key in seen) next
    seen[key] = 1
    s = ($2 - $1) / 1000.0
    out = $4
    test = (out ~ /\/tests\// || out ~ /_tests\.dir\// || out ~ /kvt_test_pch\.dir\// || out ~ /^testsupport\// || out ~ /\/bench\//)
    if (out ~ /\.(o|gch)$/) {
      compile += s; n++
      if (test) { tcompile += s; tn++ }
      if (out ~ /\.gch$/) { pch += s; pn++ }
      if (out ~ /\/Unity\/[^ ]*unity_/) { un++ }
      print s "\t" out > steps
    } else if (out !~ /^(CMakeFiles|include_check)\// && out !~ /\.cmake$/) {
      link += s; ln++
      if (test) { tlink += s; tln++ }
    }
  }
  END {
    printf "compile  %8.0f s in %4d steps (%d unity batches, %d precompiled headers: %.0f s)\n", compile, n, un, pn, pch
    printf "  tests  %8.0f s in %4d steps\n", tcompile, tn
    printf "  other  %8.0f s in %4d steps\n", compile - tcompile, n - tn
    printf "link     %8.0f s in %4d steps (tests %.0f s in %d)\n", link, ln, tlink, tln
    printf "slowest compile steps:\n"
  }
' "$log"
sort -rn "$steps" | head -n "$top" | awk -F'\t' '{ printf "  %6.1f s  %s\n", $1, $2 }'
