#!/usr/bin/env bash
# The desktop file and the AppStream entry: both pass their validators, and they agree with each
# other and with the project (application id, icon, the image types the program opens, the
# screenshots kept in data/screenshots/, the current version among the releases).
# Usage: metadata_test.sh DATA_FOLDER APPLICATION_ID VERSION
set -uo pipefail
data=$1
id=$2
version=$3
desktop=$data/$id.desktop
metainfo=$data/$id.metainfo.xml
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Hints are suggestions; errors and warnings are not accepted.
if ! out=$(desktop-file-validate "$desktop" 2>&1) || grep -qiE "error|warning" <<< "$out"; then
  fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -qE "^[EW]:" <<< "$out"; then
  fail "appstreamcli validate: $out"
fi

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon), not $id"
[ -f "$data/icons/$id.svg" ] || fail "no icon $data/icons/$id.svg"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -qE "<release version=\"$version\"" "$metainfo" || fail "no release $version in the metainfo"

# Every image type the program reads, in both files alike.
desktop_types=$(key MimeType | tr ';' '\n' | grep -v '^$' | sort)
metainfo_types=$(grep -o '<mediatype>[^<]*</mediatype>' "$metainfo" | sed 's/<[^>]*>//g' | sort)
[ "$desktop_types" = "$metainfo_types" ] ||
  fail "MIME types differ: desktop [$(echo $desktop_types)], metainfo [$(echo $metainfo_types)]"
for type in image/jpeg image/png image/bmp image/tiff image/webp image/heif image/heic image/avif; do
  grep -qx "$type" <<< "$desktop_types" || fail "$type missing from MimeType="
done

# The screenshots are published from data/screenshots/, at the size the entry states.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'; }
shots=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo")
[ -n "$shots" ] || fail "no screenshots"
while IFS= read -r image; do
  [ -z "$image" ] && continue
  file=$data/screenshots/$(sed 's/<\/image>$//; s/.*\///' <<< "$image")
  width=$(sed -n 's/.*width="\([0-9]*\)".*/\1/p' <<< "$image")
  height=$(sed -n 's/.*height="\([0-9]*\)".*/\1/p' <<< "$image")
  if [ ! -f "$file" ]; then
    fail "no screenshot $file"
  elif [ "$(png_size "$file")" != "${width}x${height}" ]; then
    fail "$file is $(png_size "$file"), the entry says ${width}x${height}"
  fi
done <<< "$shots"

if [ "$failures" -gt 0 ]; then
  echo "$failures metadata check(s) failed"
  exit 1
fi
echo "desktop file and AppStream entry are valid and agree"
