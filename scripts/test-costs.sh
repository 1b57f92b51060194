#!/usr/bin/env bash
# Writes cmake/test_costs.txt, the measured run time of the longest tests,
# from the two builds' last ctest runs (ctest keeps each test's time in
# Testing/Temporary/CTestCostData.txt). The build gives these tests their
# ctest COST, so that a fresh build folder (CI's) starts them first.
#   scripts/test-costs.sh [normal folder] [sanitizer folder]
# First run the whole suite of both builds once at CI's -j (ctest -j8), on
# a machine that is otherwise idle, each in a folder without an earlier
# record (remove Testing/Temporary/CTestCostData.txt): ctest reads its own
# record back split at blanks, and a second run loses the times of tests
# whose names hold one (parameterised ones). A test at or above 2 s in the
# normal build or 5 s in the sanitizer build gets a row.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
normal="${1:-$src/build}"
sanitizer="${2:-$src/build-asan}"
for d in "$normal" "$sanitizer"; do
  [ -f "$d/Testing/Temporary/CTestCostData.txt" ] || { echo "no ctest run in $d" >&2; exit 1; }
done
python3 - "$normal" "$sanitizer" >"$src/cmake/test_costs.txt" <<'EOF'
import glob, re, sys

def programs(folder):
    # Test name -> program, from the tests ctest discovered in the folder.
    found = {}
    for listed in glob.glob(folder + "/**/*_tests.cmake", recursive=True):
        for line in open(listed, encoding="utf-8", errors="replace"):
            m = re.match(r"\s*add_test\(\s*\[=\[(.*?)\]=\]\s+(\S+)", line)
            if m:
                found[m.group(1)] = m.group(2).rsplit("/", 1)[-1]
    return found

def costs(folder):
    seconds = {}
    for line in open(folder + "/Testing/Temporary/CTestCostData.txt", encoding="utf-8", errors="replace"):
        if line.startswith("---"):
            break  # the failed tests follow
        parts = line.rstrip("\n").rsplit(" ", 2)
        if len(parts) == 3:
            seconds[parts[0]] = float(parts[2])
    return seconds

normal, sanitizer = sys.argv[1], sys.argv[2]
program = programs(normal)
program.update({t: p for t, p in programs(sanitizer).items() if t not in program})
n, s = costs(normal), costs(sanitizer)
rows = [t for t in program if n.get(t, 0) >= 2 or s.get(t, 0) >= 5]
rows.sort(key=lambda t: (-s.get(t, 0), -n.get(t, 0), t))
print("# Seconds the longest tests ran (normal build, sanitizer build) at ctest -j8,")
print("# written by scripts/test-costs.sh from measured runs; the build makes them")
print("# each test's ctest COST. Columns: program, normal, sanitizer, test name.")
for t in rows:
    print(f"{program[t]} {n.get(t, 0):.1f} {s.get(t, 0):.1f} {t}")
EOF
echo "$(grep -vc '^#' "$src/cmake/test_costs.txt") tests in cmake/test_costs.txt"
