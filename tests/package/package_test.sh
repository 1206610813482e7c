#!/usr/bin/env bash
# Builds the Debian package from this build, unpacks it into a temporary folder (dpkg-deb -x)
# and uses it as an installed copy: the control fields, every file in its place under /usr,
# a dependency for every library the programs load, the unpacked lumenade-cli giving the
# build's results on the installed sample photo and presets, the data where the program looks
# for it, and the unpacked window starting and copying the default presets for a new user.
# Usage: package_test.sh CPACK BUILD_DIR VERSION APP_ID BUILT_CLI WHERE_DATA_PROBE DATA_DIR
set -euo pipefail
cpack=$1 build=$2 version=$3 id=$4 built_cli=$5 probe=$6 data=$7
arch=$(dpkg --print-architecture)
work=$(mktemp -d /tmp/lumenade-package.XXXXXX)
gui=""
cleanup() {
  [ -n "$gui" ] && kill "$gui" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# -- The package
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$work/out/lumenade_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb"); made: $(ls "$work/out")"; exit 1; }
for field in Package:lumenade "Version:$version" "Architecture:$arch" Section:graphics; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "control field ${field%%:*} is '$value', not '${field#*:}'"
done
outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -vE '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
expected=(
  bin/lumenade bin/lumenade-cli
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/man/man1/lumenade.1.gz share/man/man1/lumenade-cli.1.gz
  share/bash-completion/completions/lumenade-cli
  share/lumenade/default.jpg share/lumenade/skins share/lumenade/help/index.html
)
for file in "${expected[@]}"; do
  [ -e "$usr/$file" ] || fail "missing /usr/$file"
done
for pair in "applications/$id.desktop:$id.desktop" "metainfo/$id.metainfo.xml:$id.metainfo.xml" \
  "icons/hicolor/scalable/apps/$id.svg:icons/$id.svg" \
  "bash-completion/completions/lumenade-cli:bash-completion/lumenade-cli"; do
  cmp -s "$usr/share/${pair%%:*}" "$data/${pair#*:}" || fail "/usr/share/${pair%%:*} differs from data/${pair#*:}"
done
# Desktop files, manual pages and the like are not program data.
for stray in "$id.desktop" "$id.metainfo.xml" icons man bash-completion screenshots; do
  [ ! -e "$usr/share/lumenade/$stray" ] || fail "/usr/share/lumenade/$stray should not be installed"
done

# The icon in the sizes of the hicolor theme, each picture that size.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'; }
for size in 16 22 24 32 48 64 128 256 512; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
  elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
    fail "the ${size}x${size} icon is $(png_size "$png")"
  fi
done

# Every library the programs load comes from a package the package depends on.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
owner_of() { # the package that installed a library, whichever of /lib and /usr/lib it names
  local candidate owner
  for candidate in "$1" "/usr$1" "${1#/usr}" "$(realpath "$1")"; do
    owner=$(dpkg -S "$candidate" 2> /dev/null | sed -n 1p | cut -d: -f1)
    [ -n "$owner" ] && echo "$owner" && return
  done
  echo "(no package)"
}
checked=0
cache=$(ldconfig -p)
for program in "$usr/bin/lumenade" "$usr/bin/lumenade-cli"; do
  for lib in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(awk -v lib="$lib" '$1 == lib && /x86-64/ { print $NF; exit }' <<< "$cache")
    [ -n "$path" ] || path=$(awk -v lib="$lib" '$1 == lib { print $NF; exit }' <<< "$cache")
    owner=$(owner_of "$path")
    checked=$((checked + 1))
    grep -qx "$owner" <<< "$depends" ||
      fail "$(basename "$program") loads $lib (from '$owner'), which Depends does not name: $(echo $depends)"
  done
done

[ "$checked" -ge 5 ] || fail "only $checked libraries found to check"

# -- The unpacked command-line tool, on the installed sample photo and presets
cli=$usr/bin/lumenade-cli
[ "$("$cli" --version | sed -n 1p)" = "lumenade-cli (Lumenade) $version" ] || fail "--version: $("$cli" --version | sed -n 1p)"
[ "$("$cli" list)" = "$("$built_cli" list)" ] || fail "the unpacked list differs from the build's"
grep -q "^Blur,x1," <<< "$("$cli" list)" || fail "the unpacked list has no Blur"
sample=$usr/share/lumenade/default.jpg
"$cli" apply "$sample" "$work/a.jpg" Negative,x1 "Blur,x1,i2,i0" || fail "unpacked apply failed"
"$built_cli" apply "$data/default.jpg" "$work/b.jpg" Negative,x1 "Blur,x1,i2,i0"
cmp -s "$work/a.jpg" "$work/b.jpg" || fail "unpacked apply differs from the build's"
preset=$(find "$usr/share/lumenade/defpresets" -name '*.lmx' | sort | sed -n 1p)
[ -n "$preset" ] || fail "no installed presets"
"$cli" preset --seed 7 "$sample" "$preset" "$work/c.jpg" || fail "unpacked preset failed"
"$built_cli" preset --seed 7 "$data/default.jpg" "$data/defpresets/${preset#*/defpresets/}" "$work/d.jpg"
cmp -s "$work/c.jpg" "$work/d.jpg" || fail "unpacked preset differs from the build's"

# Manual pages and completion are readable where they are installed.
for page in lumenade lumenade-cli; do
  zcat "$usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1 | grep . && fail "$page.1.gz: groff warns"
  grep -q "^\.TH ${page^^} 1" <<< "$(zcat "$usr/share/man/man1/$page.1.gz")" || fail "$page.1.gz has no title line"
done
bash -c "source '$usr/share/bash-completion/completions/lumenade-cli' && complete -p lumenade-cli" \
  > /dev/null || fail "the installed completion does not register"

# -- The data where the program looks for it: the probe asks the program's own folder logic
# from beside the unpacked programs.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cp "$probe" "$usr/bin/where_data"
where=$("$usr/bin/where_data")
rm "$usr/bin/where_data"
app=$(sed -n 's/^app //p' <<< "$where")
[ "$(realpath "$app")" = "$(realpath "$usr/share/lumenade")" ] || fail "the program looks for its data in $app"
skins=$(sed -n 's/^skins //p' <<< "$where")
ls "$skins"*.asz > /dev/null 2>&1 || fail "no skins in $skins"
help=$(sed -n 's/^help //p' <<< "$where")
[ -f "${help}index.html" ] || fail "no help pages in $help"
[ -f "${app}default.jpg" ] || fail "no sample photo in $app"
[ -n "$(find "${app}defpresets" -name '*.lmx')" ] || fail "no default presets in ${app}defpresets"

# -- The unpacked window starts and copies the presets and the sample photo for a new user.
user=$XDG_DATA_HOME/Kestrelsoft/Lumenade/1.0
count_presets() { find "$1" -name '*.lmx' 2> /dev/null | wc -l || true; }
QT_QPA_PLATFORM=offscreen "$usr/bin/lumenade" > "$work/gui.log" 2>&1 &
gui=$!
want=$(count_presets "$usr/share/lumenade/defpresets")
for _ in $(seq 600); do
  got=$(count_presets "$user/presets")
  [ "$got" -ge "$want" ] && [ -f "$user/default.jpg" ] && break
  kill -0 "$gui" 2> /dev/null || break
  sleep 0.1
done
[ -f "$user/default.jpg" ] || fail "the unpacked window did not copy the sample photo: $(cat "$work/gui.log")"
[ "$(count_presets "$user/presets")" -ge "$want" ] ||
  fail "the unpacked window copied $(count_presets "$user/presets") of $want presets"
kill "$gui" 2> /dev/null || true
wait "$gui" 2> /dev/null || true
gui=""

if [ "$failures" -gt 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "$(basename "$deb") is complete and works unpacked"
