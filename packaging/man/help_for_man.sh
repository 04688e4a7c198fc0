#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: help_for_man.sh PROGRAM --help|--version
# What help2man reads: PROGRAM's own help, reshaped where help2man's layout rules need it, so the manual
# page says exactly what the program says. A command-line program with commands (CLI11's "Subcommands:")
# gets a COMMANDS section with each command's own --help; the desktop program's Chinese headings become
# the headings help2man looks for. Nothing here knows an option by name.
set -eu
program=$1
shift
case ${1:-} in
  --version) exec "$program" --version ;;
  --help) ;;
  *) echo "usage: help_for_man.sh PROGRAM --help|--version" >&2; exit 2 ;;
esac

# CLI11 pads an option's names to column 30 and starts its text there, or on the next line when the names
# reach it; names exactly 27 characters long leave one space before the text, where help2man needs two
# to tell them apart. Widen that one space.
widen() {
  awk '{ line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        l = line[i]
        if (l ~ /^  [^ ]/ && substr(l, 29, 1) != " " && substr(l, 30, 1) == " " && substr(l, 31, 1) ~ /[^ ]/ &&
            line[i + 1] !~ /^ {30}[^ ]/) l = substr(l, 1, 30) " " substr(l, 31)
        print l
      }
    }'
}

help=$("$program" --help | widen)
if ! printf '%s\n' "$help" | grep -q '^Subcommands:$'; then
  printf '%s\n' "$help" | sed -e 's/^用法：/Usage: /' -e 's/^选项：$/Options:/' -e 's/^参数：$/Arguments:/'
  exit 0
fi

# Up to the list of commands; the footer after it is the EXIT STATUS section's business.
printf '%s\n' "$help" | sed '/^Subcommands:$/,$d'
footer=$(printf '%s\n' "$help" | sed '1,/^Subcommands:$/d' | sed '1,/^$/d')
printf '*Commands*\n'
for command in $(printf '%s\n' "$help" | sed -n '/^Subcommands:$/,/^$/s/^  \([^ ]*\).*/\1/p'); do
  # "Usage: vora-cli estimate ..." becomes the command's heading, its description a paragraph, and its
  # arguments and options follow without their own headings (a manual page has two levels only). The
  # command's own footer follows them; the program's footer, which CLI11 repeats, is left out.
  "$program" "$command" --help | widen | awk -v footer="$footer" '
    BEGIN { n = split(footer, lines, "\n"); for (i = 1; i <= n; i++) common[lines[i]] = 1 }
    NR == 1 { description = $0; next }
    /^Usage: / { sub(/^Usage: /, ""); print $0 ":"; print "  " description; print ""; next }
    /^  / && !after { print; entries = 1; next }
    /^$/ { next }
    /^[^ ].*:$/ && !after { next }
    entries && !($0 in common) { if (!after) print ""; after = 1; print "  " $0 }'
  printf '\n'
done
