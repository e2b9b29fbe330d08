#!/usr/bin/env bash
# The man page made from --help at build time: a page of section 1 with the
# program's name line, and every option the help names.
# Usage: man_page_test.sh CLI MAN_PAGE.gz
set -euo pipefail
cli=$1 page=$2
fail() { echo "man_page_test: $*" >&2; exit 1; }
[[ -s $page ]] || fail "no man page at $page (is help2man installed?)"
text=$(zcat "$page")
grep -q '^\.TH KVT7STEP-CLI "1"' <<<"$text" || fail "no .TH line for section 1"
grep -q '^kvt7step-cli \\- prepare a CNC part program for single-step execution$' <<<"$text" ||
  fail "no NAME line"
grep -q '^\.SH SYNOPSIS' <<<"$text" || fail "no SYNOPSIS"
grep -q '1\.0\.0' <<<"$text" || fail "no version"
options=$("$cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u) || fail "cannot run $cli --help"
[[ $options == *--output-dir* ]] || fail "no options found in $cli --help"
missing=()
for option in $options; do
  grep -qF -- "${option//-/\\-}" <<<"$text" || missing+=("$option")
done
((${#missing[@]} == 0)) || fail "options missing from the page: ${missing[*]}"
echo "man_page_test: $(wc -l <<<"$text") lines, every option of --help present"
