#!/usr/bin/env bash
# make install / make uninstall on a build tree: everything goes under DESTDIR and PREFIX, the
# programs stripped and the man pages compressed, and uninstall leaves each tree as it found it.
# usage: install_test.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
tool=$source/packaging/install-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What an install under PREFIX holds, from the source tree: the fixed files, every man page
# and every example.
expected() {
  local prefix=$1
  {
    printf '%s\n' bin/vorlix bin/vorlix-host bin/vorlix-launch share/doc/vorlix/README.md share/doc/vorlix/changelog.gz \
      share/doc/vorlix/copyright share/doc/vorlix/spy-protocol.md
    for page in "$source"/docs/*.[1-8]; do
      name=$(basename "$page"); echo "share/man/man${name##*.}/$name.gz"
    done
    # serve --web's page: its own files and the xterm.js vendored with it.
    printf 'share/vorlix/web/%s\n' index.html vorlix.js vorlix.css xterm.js xterm.css xterm.js.LICENSE
    (cd "$source/docs/examples" && find . -type f | sed 's|^\./|share/doc/vorlix/examples/|')
  } | sed "s|^|$prefix/|" | sort
}

listing() { (cd "$1" && find . -mindepth 1 | sed 's|^\.||' | sort); }

# A DESTDIR not there yet, and one that already holds a man page of another program in a
# directory the install shares.
mkdir -p "$work/shared/opt/vorlix/share/man/man1"
echo other >"$work/shared/opt/vorlix/share/man/man1/other.1"
for stage in "$work/fresh/stage" "$work/shared"; do
  before=$( [ -d "$stage" ] && listing "$stage" || true )
  record=$work/record
  DESTDIR=$stage "$tool" install "$build" /opt/vorlix "$record" >/dev/null

  got=$( (cd "$stage" && find . ! -type d | sed 's|^\.||' | grep -vx /opt/vorlix/share/man/man1/other.1 | sort) )
  [ "$got" = "$(expected /opt/vorlix)" ] || fail "installed files under $stage:"$'\n'"$got"
  for program in vorlix vorlix-host vorlix-launch; do
    binary=$stage/opt/vorlix/bin/$program
    ! readelf -S "$binary" | grep -q '\.symtab' || fail "$binary is not stripped"
    "$binary" --version | grep -qx "$program [0-9.]*" || fail "$binary --version"
  done
  for page in "$source"/docs/*.[1-8]; do
    name=$(basename "$page")
    cmp -s "$page" <(gzip -dc "$stage/opt/vorlix/share/man/man${name##*.}/$name.gz") || fail "$name.gz"
  done

  "$tool" uninstall "$record" >/dev/null
  [ ! -e "$record" ] || fail "the install record stays after uninstall"
  after=$( [ -d "$stage" ] && listing "$stage" || true )
  [ "$after" = "$before" ] || fail "uninstall left $stage as:"$'\n'"$after"
done
[ ! -e "$work/fresh" ] || fail "uninstall left the directories it made above DESTDIR"

# A PREFIX that is not absolute is refused before anything is written.
status=0
DESTDIR=$work/relative "$tool" install "$build" opt/vorlix "$work/record" 2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -q "PREFIX must be an absolute path" "$work/err" || fail "relative PREFIX: exit $status"
[ ! -e "$work/relative" ] && [ ! -e "$work/record" ] || fail "relative PREFIX wrote something"
echo "install and uninstall: passed"
