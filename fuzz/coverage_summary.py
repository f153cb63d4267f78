"""Sums the coverage summary of `llvm-cov export -summary-only` (read from stdin) over the
source files named as arguments (paths relative to the project, as src/config/CsvParser.cpp)
and prints one line: lines, functions and branches covered."""
import json
import os
import sys

wanted = sys.argv[1:]
totals = {"lines": [0, 0], "functions": [0, 0], "branches": [0, 0]}
seen = set()
for f in json.load(sys.stdin)["data"][0]["files"]:
    name = os.path.normpath(f["filename"])
    match = next((w for w in wanted if name.endswith(os.sep + w)), None)
    if match is None or match in seen:
        continue
    seen.add(match)
    for kind, counts in totals.items():
        counts[0] += f["summary"][kind]["covered"]
        counts[1] += f["summary"][kind]["count"]


def part(kind):
    covered, count = totals[kind]
    return f"{kind} {100.0 * covered / count if count else 0:.1f}% ({covered}/{count})"


missing = [w for w in wanted if w not in seen]
print(", ".join(part(k) for k in totals) + (f"; not linked: {' '.join(missing)}" if missing else ""))
