#!/usr/bin/env bash
# Instructions per list byte of a nonstop scan, by layer: the door under callgrind for a first-page
# run and for a whole nonstop scan of the same list; the first page is subtracted, so what is left
# is the scan itself. Counts are repeatable from run to run. Usage: callgrind-layers.sh BUILD [SIZE]
set -euo pipefail
build=${1:-build}
size=${2:-2M}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
list="$data/list-$size.txt"
out="$data/callgrind-$size"
"$here/make-list.sh" "$list" "$size"
"$build/bench/door_bench" callgrind "$list" "$out"
bytes=$(stat -c %s "$list")

# Self cost of every function, grouped by the layer of the file it was compiled from.
layers() {
  callgrind_annotate --inclusive=no --threshold=100 "$1" 2>/dev/null | awk '
    /^ *[0-9,]+ / && /:/ {
      ir = $1; gsub(",", "", ir);
      f = $0; sub(/^ *[0-9,]+ (\([^)]*\) )?/, "", f);
      if (f ~ /platform\/pc\// || f ~ /platform\/hardware/) l = "simulated PC (platform/pc)";
      else if (f ~ /device\/(uart|port)/) l = "UART driver and ports (device/)";
      else if (f ~ /platform\/linux\/(fd_line|telnet|charset|tty_line|tcp_line)/ || f ~ /platform\/line/) l = "line (platform/linux)";
      else if (f ~ /session\//) l = "session";
      else if (f ~ /device\/screenwriter|platform\/(screen|video|console)|platform\/linux\/(terminal_view|render|spy|screen_dump)/) l = "local screen";
      else if (f ~ /lister\//) l = "lister";
      else if (f ~ /platform\/(idle|bios)/) l = "idle point and ticks";
      else if (f ~ /platform\/counted_string/) l = "counted strings";
      else l = "libc, libstdc++, kernel entry";
      cost[l] += ir;
    }
    END { for (l in cost) printf "%s\t%d\n", l, cost[l] }'
}
layers "$out.first" | sort > "$out.first.layers"
layers "$out.scan" | sort > "$out.scan.layers"
echo "instructions per list byte of a nonstop scan ($size list, first page subtracted)"
join -t $'\t' -a 1 -e 0 -o 0,1.2,2.2 "$out.scan.layers" "$out.first.layers" |
  awk -F '\t' -v bytes="$bytes" '{ d = ($2 - $3) / bytes; total += d; row[$1] = d }
    END { for (l in row) printf "%-36s %8.1f %5.1f%%\n", l, row[l], 100 * row[l] / total;
          printf "%-36s %8.1f\n", "total", total }' | sort -k1,1
