#!/usr/bin/env bash
# make-list over a file area of 10,000 files against `ls -l` of the same directory, in the same
# run: wall time (hyperfine, median) and peak memory (/usr/bin/time, median of the runs), each
# as a ratio. The area is written once into BUILD/bench-data/area-10000: 1,000 tar.gz archives
# with a FILE_ID.DIZ inside, 500 long names, the rest described in a FILES.BBS, dated over two
# years. Then update-list adding 10 new files to a list of 10,000 against adding 10 to a list
# of 100 (the list put back before each run), hyperfine medians, as a ratio: what it costs
# should be what changed.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:-build}
runs=${BENCH_RUNS:-5}
area="$build/bench-data/area-10000"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$area/.complete" ]; then
  rm -rf "$area"
  mkdir -p "$area" "$work/diz"
  printf 'Benchmark archive\r\nwith a FILE_ID.DIZ of two lines\r\n' > "$work/diz/FILE_ID.DIZ"
  tar -C "$work/diz" -czf "$work/archive.tar.gz" FILE_ID.DIZ
  perl -e '
    my ($area, $archive) = @ARGV;
    open my $in, "<", $archive or die; binmode $in; local $/; my $bytes = <$in>; close $in;
    open my $bbs, ">", "$area/FILES.BBS" or die;
    my $now = time;
    for my $n (1 .. 10000) {
      my $name = $n % 10 == 0 ? sprintf("ARC%05d.TGZ", $n)
               : $n % 20 == 1 ? sprintf("A long file name number %d.data", $n)
               : sprintf("F%07d.DAT", $n);
      open my $out, ">", "$area/$name" or die; binmode $out;
      print $out ($n % 10 == 0 ? $bytes : "x" x ($n % 4096)); close $out;
      printf $bbs "%s  Benchmark file %d, described in FILES.BBS\r\n", $name, $n if $n % 10 != 0 && $n % 20 != 1;
      my $when = $now - (10000 - $n) * 6300;
      utime $when, $when, "$area/$name";
    }
    close $bbs;' "$area" "$work/archive.tar.gz"
  touch "$area/.complete"
fi

host="$build/vorlix-host"
list="$work/DIR1.TXT"
hyperfine --style none --runs "$runs" --warmup 1 --export-csv "$work/times.csv" \
  "$host make-list --quiet --list $list $area" "ls -l $area" > /dev/null
ours=$(median_of "$work/times.csv" 1)
theirs=$(median_of "$work/times.csv" 2)
ours_kb=$(peak "$host" make-list --quiet --list "$list" "$area")
theirs_kb=$(peak ls -l "$area")
entries=$(grep -c $'^[^ ]' "$list")
[ "$entries" -eq 10000 ] || { echo "make-list wrote $entries entries, expected 10000" >&2; exit 1; }
awk -v ours="$ours" -v theirs="$theirs" -v ok="$ours_kb" -v tk="$theirs_kb" 'BEGIN {
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "make-list 10000 files vs ls -l", ours * 1000, theirs * 1000, "ms", ours / theirs
  printf "%-34s %12d %12d %-6s %9.2f\n", "make-list peak memory vs ls -l", ok, tk, "KB", ok / tk
}'

# update-list: an area of N listed files (a tenth with long names) and 10 new ones after them,
# on a tmpfs when there is one, so that the disk's flushes (the same three for both) neither hide
# nor add to the work that grows with the list.
shm=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$shm"' EXIT
update_area() {
  local n=$1 dir="$shm/update-$1"
  mkdir -p "$dir"
  perl -e '
    my ($dir, $n) = @ARGV; my $now = time;
    for my $i (1 .. $n) {
      my $name = $i % 10 == 0 ? sprintf("Long file name %05d.data", $i) : sprintf("F%07d.DAT", $i);
      open my $out, ">", "$dir/$name" or die; print $out "x" x ($i % 512); close $out;
      my $when = $now - ($n - $i + 100) * 600; utime $when, $when, "$dir/$name";
    }' "$dir" "$n"
  "$host" make-list --quiet --list "$shm/U$n.TXT" "$dir"
  cp "$shm/U$n.TXT" "$shm/U$n.saved"; cp "$shm/U$n.TXT.names" "$shm/U$n.names.saved"
  for i in $(seq 10); do echo new > "$dir/NEW$i.DAT"; done
}
update_area 100
update_area 10000
restore() { echo "sh -c 'cp $shm/U$1.saved $shm/U$1.TXT && cp $shm/U$1.names.saved $shm/U$1.TXT.names'"; }
# Without a shell between: a run of a few milliseconds is timed as it is.
hyperfine -N --style none --runs "$((runs * 4))" --warmup 2 --export-csv "$work/update.csv" \
  --prepare "$(restore 10000)" "$host update-list --quiet --list $shm/U10000.TXT $shm/update-10000" \
  --prepare "$(restore 100)" "$host update-list --quiet --list $shm/U100.TXT $shm/update-100" \
  --prepare true "ls -f $shm/update-10000" --prepare true "ls -f $shm/update-100" > /dev/null
for n in 100 10000; do
  added=$(($(grep -c $'^[^ ]' "$shm/U$n.TXT") - n))
  [ "$added" -eq 10 ] || { echo "update-list added $added entries to $n, expected 10" >&2; exit 1; }
done
# The same ratio for reading the two directories alone (`ls -f`), the part no lookup saves.
csv="$work/update.csv"
awk -v big="$(median_of "$csv" 1)" -v small="$(median_of "$csv" 2)" \
  -v lsbig="$(median_of "$csv" 3)" -v lssmall="$(median_of "$csv" 4)" 'BEGIN {
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "update-list +10: 10000 vs 100", big * 1000, small * 1000, "ms", big / small
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "ls -f: 10010 vs 110 files", lsbig * 1000, lssmall * 1000, "ms", lsbig / lssmall
}'
