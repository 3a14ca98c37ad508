#!/usr/bin/env bash
# make package on a build tree: the .deb's name, its control fields and files, and lintian's
# verdict (no error).
# usage: package_test.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/vorlix_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"

for field in Package:vorlix Version:$version Section:comm Priority:optional; do
  [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "control field ${field%%:*}"
done
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no address"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "Depends not computed from the libraries"
dpkg-deb -f "$deb" Depends | grep -q 'libwebsockets' || fail "Depends lacks libwebsockets (serve --web)"
dpkg-deb -f "$deb" Depends | grep -q "lrzsz" || fail "Depends lacks lrzsz, which the zmodem hand-off runs"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/vorlix ./usr/bin/vorlix-host ./usr/bin/vorlix-launch ./usr/share/doc/vorlix/copyright \
  ./usr/share/doc/vorlix/changelog.gz ./usr/share/doc/vorlix/README.md \
  ./usr/share/doc/vorlix/examples/VORLIX.CFG ./usr/share/doc/vorlix/examples/vorlix-bbs.ini \
  ./usr/share/man/man1/vorlix.1.gz ./usr/share/man/man1/vorlix-host.1.gz ./usr/share/man/man1/vorlix-launch.1.gz \
  ./etc/vorlix/vorlix-bbs.ini ./usr/share/vorlix/web/index.html ./usr/share/vorlix/web/xterm.js; do
  grep -qx "$path" <<<"$files" || fail "$path missing from the package"
done

dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/vorlix/vorlix-bbs.ini ||
  fail "/etc/vorlix/vorlix-bbs.ini is not a conffile"

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
grep '^E:' "$work/lintian.log" && fail "lintian errors"
echo "package $(basename "$deb"): passed"
