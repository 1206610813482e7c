#!/usr/bin/env bash
# The bash completion of lumenade-cli, driven the way bash drives it: COMP_WORDS and
# COMP_CWORD set, the completion function called, COMPREPLY read back.
# Usage: completion_test.sh COMPLETION_SCRIPT LUMENADE_CLI
set -uo pipefail
script=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d /tmp/lumenade-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p photos sub bin
touch photo.jpg photos/a.jpg warm.lmx Cool.LMX notes.txt ./-odd.jpg
ln -s "$cli" bin/lumenade-cli
PATH=$work/bin:$PATH

# shellcheck source=/dev/null
source "$script"
grep -q -- '-F _lumenade_cli' <<< "$(complete -p lumenade-cli)" || { echo "FAIL: not registered"; exit 1; }

# Completes the last word of a command line (a trailing space starts a new, empty word) and
# prints the candidates sorted, one per line.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _lumenade_cli
    [ ${#COMPREPLY[@]} -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

failures=0
# expect LINE CANDIDATE...: the candidates offered are exactly these.
expect() {
    local line=$1
    shift
    local got want=""
    got=$(complete_line "$line")
    [ $# -gt 0 ] && want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line'"
        echo "  expected: $(echo $want)"
        echo "  offered:  $(echo $got)"
        failures=$((failures + 1))
    fi
}

commands=(apply preset batch test-presets parse list help)
expect "lumenade-cli " "${commands[@]}" --help --version
expect "lumenade-cli b" batch
expect "lumenade-cli --v" --version
expect "lumenade-cli help " "${commands[@]}"
expect "lumenade-cli help apply "
expect "lumenade-cli help --" --help

# Options: exactly those of the command.
expect "lumenade-cli batch --" --seed --quality --mix --jobs --progress --skip-existing \
  --preset --out --format --strip-metadata --help
expect "lumenade-cli apply --" --seed --quality --history --strip-metadata --progress --help
expect "lumenade-cli preset --seed 3 --" --seed --quality --mix --history --strip-metadata \
  --progress --help
expect "lumenade-cli test-presets --" --quality --mix --progress --help
expect "lumenade-cli list --" --help
expect "lumenade-cli batch --sk" --skip-existing

expect "lumenade-cli batch --format " jpg png tif webp bmp pfm
expect "lumenade-cli batch --format w" webp

# Option values: numbers get nothing, the preset a preset file, the output a folder.
expect "lumenade-cli batch --jobs "
expect "lumenade-cli apply --quality "
expect "lumenade-cli batch --preset " warm.lmx Cool.LMX photos sub bin
expect "lumenade-cli batch --out " photos sub bin
expect "lumenade-cli batch --out sub --preset warm.lmx ph" photo.jpg photos

# Arguments by position: files, preset files, folders, effect lines.
expect "lumenade-cli apply ph" photo.jpg photos
expect "lumenade-cli apply -- -" -odd.jpg
expect "lumenade-cli preset photo.jpg " warm.lmx Cool.LMX photos sub bin
expect "lumenade-cli preset photo.jpg warm.lmx n" notes.txt
expect "lumenade-cli test-presets " photos sub bin
expect "lumenade-cli test-presets sub n" notes.txt
expect "lumenade-cli test-presets sub photo.jpg s" sub

# Effect names from the tool's own list, after the files of apply and for parse; once a comma
# is typed, the whole line with its default arguments.
mapfile -t blur < <("$cli" list | cut -d, -f1 | grep '^Blu')
blur_line=$("$cli" list | grep '^Blur,')
saturation_line=$("$cli" list | grep '^Saturation,')
[ ${#blur[@]} -gt 0 ] && [ -n "$blur_line" ] && [ -n "$saturation_line" ] ||
  { echo "FAIL: no Blur or Saturation in the list"; failures=$((failures + 1)); }
expect "lumenade-cli apply photo.jpg out.jpg Blu" "${blur[@]}"
expect "lumenade-cli apply --seed 4 photo.jpg out.jpg --" --seed --quality --history \
  --strip-metadata --progress --help
expect "lumenade-cli apply --seed 4 photo.jpg out.jpg Blur," "$blur_line"
expect "lumenade-cli apply photo.jpg out.jpg Negative,x1 Negative" Negative NegativeShifted
expect "lumenade-cli parse Saturation," "$saturation_line"
expect "lumenade-cli parse --he"

# A tool named by its path, not on the PATH, answers for itself.
PATH=/usr/bin:/bin
expect "$cli b" batch
expect "$cli apply photo.jpg out.jpg Blur," "$blur_line"

if [ "$failures" -gt 0 ]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
