#!/usr/bin/env bash
# Checks a built Debian package as a user and the archive would meet it:
#   lintian reports no error and no warning (its notes are printed, see docs/development.md for each);
#   the files in it are exactly packaging/deb_contents.txt;
#   its metainfo passes appstreamcli validate, its menu entry desktop-file-validate;
#   unpacked with dpkg-deb -x into a scratch folder, both programs start, vora-cli estimates the sample
#   pair, the manual pages render without a warning and the completion answers.
# Usage: packaging/check_package.sh PACKAGE.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
version=$(dpkg-deb -f "$deb" Version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step() { printf -- '-- %s\n' "$*"; }

step "lintian"
# lintian warns about being run as root; the package is all it reads.
lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

step "content list"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | sort >"$scratch/contents"
if ! diff -u "$root/packaging/deb_contents.txt" "$scratch/contents"; then
  echo "the package's files differ from packaging/deb_contents.txt (- expected, + in the package)" >&2
  exit 1
fi

step "appstreamcli validate, desktop-file-validate"
dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml
desktop-file-validate "$usr/share/applications/vora.desktop"

step "the programs from the package"
expect() { # expect WHAT EXPECTED ACTUAL
  if [[ $2 != "$3" ]]; then
    printf '%s: expected "%s", got "%s"\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}
expect "vora-cli --version" "vora-cli $version" "$("$usr/bin/vora-cli" --version)"
expect "vora --version" "vora $version" "$(QT_QPA_PLATFORM=offscreen "$usr/bin/vora" --version)"
mkdir "$scratch/out"
psnr=$("$usr/bin/vora-cli" estimate --block 16 "$root/data/right.raw" "$root/data/left.raw" --out "$scratch/out")
expect "vora-cli estimate --block 16 on the sample pair" 32.56778 "$psnr"
for file in result.raw disparity_result.raw; do
  expect "$file" 65536 "$(stat -c %s "$scratch/out/$file")"
done

step "man and Tab from the package"
for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  expect "warnings of man -l $(basename "$page")" "" "$warnings"
done
bash "$root/packaging/completion/completion_test.sh" \
  "$usr/share/bash-completion/completions/vora-cli" "$usr/bin/vora-cli"

echo "package checks passed: $(basename "$deb")"
