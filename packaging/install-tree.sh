#!/bin/sh
# make install and make uninstall. Install runs cmake's install of a build tree under PREFIX
# (and DESTDIR, when set) and records every file it wrote and every directory it made; uninstall
# removes exactly those, and leaves a directory that holds anything else.
#
#   install-tree.sh install BUILD PREFIX RECORD     (DESTDIR from the environment)
#   install-tree.sh uninstall RECORD
#
# RECORD gathers the installs made since the last uninstall: "f PATH" and "d PATH" lines.
set -eu

fail() { echo "install-tree.sh: $*" >&2; exit 2; }

install_tree() {
  build=$1 prefix=$2 record=$3
  case $prefix in /*) ;; *) fail "PREFIX must be an absolute path, not '$prefix'" ;; esac
  [ -f "$build/cmake_install.cmake" ] || fail "$build/cmake_install.cmake: not a configured build directory"
  root=${DESTDIR:-}
  case $root in '' | /*) ;; *) root=$PWD/$root ;; esac
  root=${root%/}

  # A trial install into a scratch tree tells which files the real one writes and which
  # directories it must make.
  trial=$(mktemp -d)
  trap 'rm -rf "$trial"' EXIT
  DESTDIR=$trial cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
  {
    d=$root
    while [ -n "$d" ] && [ ! -d "$d" ]; do echo "d $d"; d=$(dirname "$d"); done
    (cd "$trial" && find . -mindepth 1 -type d) | sed 's|^\.||' | while IFS= read -r d; do
      [ -d "$root$d" ] || echo "d $root$d"
    done
    (cd "$trial" && find . ! -type d) | sed 's|^\.||' | while IFS= read -r f; do echo "f $root$f"; done
  } >>"$record"
  sort -u -o "$record" "$record"

  DESTDIR=$root cmake --install "$build" --prefix "$prefix" --component Unspecified --strip
}

uninstall_tree() {
  record=$1
  [ -f "$record" ] || fail "$record: no install recorded, nothing to remove"
  left=0
  while IFS= read -r f; do
    [ -n "$f" ] && { [ -e "$f" ] || [ -L "$f" ]; } || continue
    if rm -f "$f" 2>/dev/null; then echo "removed $f"; else echo "could not remove $f" >&2; left=1; fi
  done <<EOF
$(sed -n 's/^f //p' "$record")
EOF
  # Deepest first; a directory that holds something else stays.
  sed -n 's/^d //p' "$record" | sort -r | while IFS= read -r d; do
    if [ -d "$d" ]; then
      if rmdir "$d" 2>/dev/null; then echo "removed $d/"; else echo "kept $d/: it is not empty"; fi
    fi
  done
  # The record stays while a file could not be removed, so that a second try (as root) can.
  [ "$left" = 0 ] || fail "$record kept: run make uninstall again as the user who installed"
  rm -f "$record"
}

case ${1:-} in
  install) [ $# = 4 ] || fail "usage: install-tree.sh install BUILD PREFIX RECORD"; install_tree "$2" "$3" "$4" ;;
  uninstall) [ $# = 2 ] || fail "usage: install-tree.sh uninstall RECORD"; uninstall_tree "$2" ;;
  *) fail "usage: install-tree.sh install BUILD PREFIX RECORD | uninstall RECORD" ;;
esac
