#!/usr/bin/env bash
# The bash completion of kvt7step-cli, run as bash runs it on Tab: option
# names (every one that --help names), the values of the options that take a
# fixed set (those that --help lists, each one taken by the converter),
# folders only after --output-dir, files for inputs.
# Usage: completion_test.sh COMPLETION_FILE CLI
set -uo pipefail
completion=$(realpath "$1") cli=$(realpath "$2")
fail() { echo "completion_test: $*" >&2; exit 1; }
options=$("$cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u) || fail "cannot run $cli --help"
[[ $options == *--output-dir* ]] || fail "no options found in $cli --help"
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || fail "$framework is missing; scripts/install-deps installs bash-completion"
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"
[[ $(complete -p kvt7step-cli 2>/dev/null) == *_kvt7step_cli* ]] || fail "nothing registered"

# The sorted completions of a command line whose last word is being typed.
offered() {
  COMP_WORDS=(kvt7step-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE=${COMP_LINE// = /=}  # "=" is a word of its own, typed without spaces
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kvt7step_cli kvt7step-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [[ $got == "$want" ]] || fail "for '$*': expected '$want', got '$got'"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/out" && touch "$tmp/part.Tap" "$tmp/other.nc"
cd "$tmp" || exit 1

expect 'nc no' --contact ''
expect 'nc no' --contact n
expect 'auto filter none' --progress ''
expect 'filter' --progress = f  # --progress=f: bash splits the word at "="

expect '936 auto single utf8' --code-page ''
expect '1 10 11 12 13 14 15 16' --port 1
expect '--output --output-dir' --out
expect '--remove-steps --replace-steps' --re
expect 'out' --output-dir ''
expect '' --dwell ''
expect 'other.nc out part.Tap' ''
expect 'part.Tap' --port 3 p

# A list (--skip, --only) is completed item by item after its commas, without
# the items it holds already; "nmultiple:" takes its number with no space.
expect 'blank' --skip bl
expect 'blank,comment blank,end blank,idle blank,name blank,tape' --skip blank,
expect 'blank,tape,name' --skip blank,tape,n
expect 'nmultiple:' --only nm
expect 'motion,nmultiple: motion,rapid motion,toolchange' --only motion,
expect 'toolchange' --only = t

# Each fixed set that --help gives as "--option a|b|c" is offered whole, and
# every value offered is one that the converter takes.
help=$("$cli" --help)
sets=$(grep -oE -- '--[a-z-]+ [a-z0-9]+(\|[a-z0-9]+)+' <<<"$help" | sort -u)
[[ $sets == *--code-page* ]] || fail "no fixed sets of values found in $cli --help"
while read -r option values; do
  expect "$(tr '|' '\n' <<<"$values" | sort | paste -sd ' ')" "$option" ''
done <<<"$sets"
printf 'G0\n' >"$tmp/in.nc"
for option in --contact --code-page --progress --port --skip --only --block-delete; do
  for value in $(offered "$option" ''); do
    [[ $value == *: ]] && value+=10  # nmultiple:K
    "$cli" "$option=$value" "$tmp/in.nc" -o "$tmp/converted.nc" >/dev/null 2>&1
    (($? != 2)) || fail "the converter refuses $option=$value, which the completion offers"
  done
done

all=$(offered --)
for option in $options; do
  [[ " $all " == *" $option "* ]] || fail "--help names $option, the completion does not"
done
echo "completion_test: passed"
