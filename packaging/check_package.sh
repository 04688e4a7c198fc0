#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the built Debian packages as a user and the archive would meet them:
#   lintian reports no error and no warning on either (its notes are printed, see docs/development.md
#   for each);
#   the files in each are exactly its list: packaging/deb_contents.txt for vora,
#   packaging/deb_contents_python3.txt for python3-vora;
#   vora's metainfo passes appstreamcli validate, its menu entry desktop-file-validate;
#   unpacked with dpkg-deb -x into a scratch folder, both programs start and print the version and the
#   licence, vora-cli estimates the sample pair, the manual pages render without a warning and the
#   completion answers; Debian's python3 imports the module from python3-vora's dist-packages folder and
#   estimates the sample pair, and the type stub lies beside it.
# Usage: packaging/check_package.sh VORA.deb PYTHON3-VORA.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ]; then
  echo "usage: packaging/check_package.sh VORA.deb PYTHON3-VORA.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
python_deb=$(realpath "$2")
version=$(dpkg-deb -f "$deb" Version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step() { printf -- '-- %s\n' "$*"; }

step "lintian"
# lintian warns about being run as root; the packages are all it reads.
lintian --display-info --fail-on error,warning "$deb" "$python_deb" 2> >(grep -v 'running with root privileges' >&2)

step "content lists"
contents() { # contents PACKAGE LIST
  dpkg-deb --fsys-tarfile "$1" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | LC_ALL=C sort >"$scratch/contents"
  if ! diff -u "$root/packaging/$2" "$scratch/contents"; then
    echo "the files of $(basename "$1") differ from packaging/$2 (- expected, + in the package)" >&2
    exit 1
  fi
}
contents "$deb" deb_contents.txt
contents "$python_deb" deb_contents_python3.txt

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
notice="Copyright (C) 2026 the Vora developers
Licensed under the Apache License, Version 2.0: http://www.apache.org/licenses/LICENSE-2.0"
expect "vora-cli --version" "vora-cli $version
$notice" "$("$usr/bin/vora-cli" --version)"
expect "vora --version" "vora $version
$notice" "$(QT_QPA_PLATFORM=offscreen "$usr/bin/vora" --version)"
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

step "Debian's python3 and the module from python3-vora"
dpkg-deb -x "$python_deb" "$scratch/root"
psnr=$(cd "$scratch" && PYTHONPATH="$usr/lib/python3/dist-packages" /usr/bin/python3 -c "
import vora
right, left = vora.read_image('$root/data/right.raw'), vora.read_image('$root/data/left.raw')
print(f'{vora.estimate(right, left, block=16).psnr:.5f}')")
expect "vora.estimate(block=16) on the sample pair" 32.56778 "$psnr"
[ -s "$usr/lib/python3/dist-packages/vora.pyi" ] || { echo "python3-vora lacks the type stub vora.pyi" >&2; exit 1; }

echo "package checks passed: $(basename "$deb") $(basename "$python_deb")"
