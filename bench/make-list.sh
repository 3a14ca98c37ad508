#!/usr/bin/env bash
# Writes a file list of about SIZE bytes (e.g. 10K, 100M, 1G) to PATH, dated back from today,
# with continuation lines, as a host's DIR<n>.TXT. Kept between runs: an existing file of the
# right size is reused.
set -euo pipefail
path=$1 size=$2
bytes=$(numfmt --from=iec "$size")
if [ -f "$path" ] && [ "$(stat -c %s "$path")" -ge "$bytes" ]; then exit 0; fi
mkdir -p "$(dirname "$path")"
awk -v limit="$bytes" 'BEGIN {
  srand(7); total = 0; n = 0; now = systime();
  while (total < limit) {
    n++; days = int((limit - total) / (limit / 700 + 1));
    date = strftime("%m-%d-%y", now - days * 86400);
    line = sprintf("FILE%04d.ZIP %8d  %s  Benchmark entry number %d of the list\r\n", n % 10000, int(rand() * 9000000), date, n);
    printf "%s", line; total += length(line);
    if (n % 3 == 0) { c = "                                 | continued description line\r\n"; printf "%s", c; total += length(c) }
  }
}' > "$path"
