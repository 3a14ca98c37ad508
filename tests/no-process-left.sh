#!/bin/sh
# The last step of the suite: no process whose command line names the build directory
# ($VORLIX_BUILD_DIR) may still run. Lists each one found and fails.
dir=${VORLIX_BUILD_DIR:?VORLIX_BUILD_DIR names the build directory}
found=$(pgrep -a -f "$dir/")
[ -z "$found" ] && exit 0
echo "processes still running from $dir:"
echo "$found"
exit 1
