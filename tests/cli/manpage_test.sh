#!/usr/bin/env bash
# The manual pages: clean roff (groff reports no warning), the project's version in the title
# line, and lumenade-cli(1) showing for every command exactly the options the tool's own help
# lists, each of them described under OPTIONS.
# Usage: manpage_test.sh MAN_FOLDER LUMENADE_CLI VERSION
set -uo pipefail
folder=$1
cli=$2
version=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in "$folder"/*.1; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  grep -q "^\.TH .* \"Lumenade $version\"" "$page" || fail "$page: the title line does not name Lumenade $version"
done

# One line per synopsis and paragraph: no wrapping to get in the way.
text=$(groff -man -Tascii -rLL=400n -P-cbou "$folder/lumenade-cli.1" 2>/dev/null)
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on' <<< "$text"; }
synopsis=$(section SYNOPSIS)
options=$(section OPTIONS)

commands=$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in lumenade-cli --help"
for command in $commands; do
  help_options=$("$cli" help "$command" | sed -n 's/^  \(-h, \|    \)\(--[a-z-]*\).*/\2/p' |
    grep -v -- '^--help$' | sort)
  line=$(grep -E "^ +lumenade-cli $command( |$)" <<< "$synopsis")
  if [ -z "$line" ]; then
    fail "lumenade-cli.1: no synopsis for $command"
    continue
  fi
  page_options=$(grep -oE -- '--[a-z-]+' <<< "$line" | sort)
  [ "$page_options" = "$help_options" ] ||
    fail "lumenade-cli.1: $command shows [$(echo $page_options)], its help [$(echo $help_options)]"
  for option in $help_options; do
    grep -qE -- "^ {7}(-h, )?$option( |$)" <<< "$options" || fail "lumenade-cli.1: $option not under OPTIONS"
  done
done
for option in --help --version; do
  grep -qE -- "^ +lumenade-cli $option$" <<< "$synopsis" || fail "lumenade-cli.1: no synopsis for $option"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures manual page check(s) failed"
  exit 1
fi
echo "manual pages are clean and complete"
