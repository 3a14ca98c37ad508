# Shared by the benchmark scripts (sourced): figures from hyperfine's CSV and peak memory.
# `work` names the script's scratch directory and `runs` its repeat count.

# The median time of the CSV's Nth command (1-based), in seconds.
# CSV rows: command,mean,stddev,median,user,system,min,max
median_of() {
  awk -F, -v row="$(($2 + 1))" 'NR == row { print $4 }' "$1"
}

# The median of the peak resident sizes of `runs` runs of a command, in KB.
peak() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null
    cat "$work/peak"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
