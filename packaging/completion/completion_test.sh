#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the bash completion of vora-cli on partial command lines, as bash does when Tab is pressed, and
# checks what it offers. Usage: completion_test.sh COMPLETION_FILE VORA_CLI
set -uo pipefail
completion=$1
program=$(realpath "$2")
# shellcheck source=/dev/null
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir results
touch right.raw left.png

failures=0
# offers "WORDS" EXPECTED...: the completion of the line "vora-cli WORDS" (the last word is the one under
# the cursor; "" for a fresh word) must offer exactly EXPECTED, in any order.
offers() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *' ' || -z $1 ]] && words+=("")
  shift
  COMP_WORDS=("$program" "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vora_cli
  local got expected
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [[ $got != "$expected" ]]; then
    printf 'FAIL: vora-cli %s<Tab>\n  offered:  %s\n  expected: %s\n' "${COMP_WORDS[*]:1}" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

# Commands: the list grows as commands are added, so the fresh word is checked for the two that exist
# from the start and for offering nothing that is not a command.
COMP_WORDS=("$program" "")
COMP_CWORD=1
_vora_cli
all=" ${COMPREPLY[*]} "
if [[ $all != *" estimate "* || $all != *" psnr "* || $all == *" -"* || $all == *".raw "* ]]; then
  printf 'FAIL: vora-cli <Tab> offered: %s\n' "$all"
  failures=$((failures + 1))
fi

offers "es" estimate
offers "ps" psnr
offers "--ver" --version
offers "estimate --bl" --block
offers "estimate --block 16 --ou" --out
offers "psnr --he" --help
offers "estimate --block " # a number: nothing to offer
offers "estimate --out r" results
offers "estimate --out = r" results # "--out=r": bash splits the word at the "="
offers "estimate --csv r" results right.raw
offers "estimate --block 16 r" results right.raw
offers "estimate --block 16 right.raw l" left.png
offers "psnr right.raw " left.png results right.raw
offers "sy" synthesize
offers "synthesize --pos" --position
offers "synthesize --position " # a number
offers "synthesize --holes r" results right.raw
offers "synthesize --originals l" left.png

# The program as typed, "~/vora-cli": bash leaves the tilde to the completion.
mkdir "$scratch/home"
ln -s "$program" "$scratch/home/vora-cli"
# shellcheck disable=SC2088 # the tilde as typed
COMP_WORDS=("~/vora-cli" "ps")
COMP_CWORD=1
HOME=$scratch/home _vora_cli
if [[ ${COMPREPLY[*]} != psnr ]]; then
  printf 'FAIL: ~/vora-cli ps<Tab> offered: %s\n' "${COMPREPLY[*]}"
  failures=$((failures + 1))
fi

# The colour maps, once vora-cli has the option.
if "$program" estimate --help | grep -q -- '--colour-map'; then
  offers "estimate --colour-map " grey jet kitti turbo
  offers "estimate --colour-map t" turbo
else
  echo "note: vora-cli estimate has no --colour-map option yet; its values are not checked"
fi

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "every completion case passed"
