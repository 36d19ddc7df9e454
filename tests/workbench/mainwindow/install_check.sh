#!/usr/bin/env bash
# install_check.sh BUILD_DIR: installs the build into a temporary prefix and
# checks that the workbench runs from there, alone: its libraries come from
# the prefix, its example projects are found beside its folder (they are
# copied into the working directory at start-up) and so is its guide.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/opt/ferro scope"

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/Ferroscope"
test -x "$program"
examples=(2sta_worldfip_1M 2sta_worldfip_2M5 2sta_worldfip_5M 2sta_worldfip_31K25 file_transfer_1M
          file_transfer_2M5 file_transfer_5M file_transfer_31K25 microcycle_test_2M5)
for name in "${examples[@]}"; do
  test -s "$prefix/examples/ferroscope/2sta_worldfip/$name.tovren"
done
for page in ferroscope.html orvigil.html guide.css; do
  test -s "$prefix/docs/html/ferroscope/$page"
done

# Every library of ours resolves inside the prefix, none from the build tree.
libraries=$(ldd "$program")
if grep -q "not found" <<<"$libraries" || grep -qF "$(cd "$build" && pwd)" <<<"$libraries"; then
  echo "install_check: libraries outside the prefix:" >&2
  echo "$libraries" >&2
  exit 1
fi
grep -qF "libbuskern.so.1 => $prefix/" <<<"$libraries"

home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen \
  QDX_BOARDS= "$program" "$prefix/examples/ferroscope/2sta_worldfip/2sta_worldfip_1M.tovren" \
  --screenshot "$work/shot.png"
test -s "$work/shot.png"
for name in "${examples[@]}"; do
  cmp "$prefix/examples/ferroscope/2sta_worldfip/$name.tovren" \
      "$home/Documents/Quendrix/Ferroscope/Examples/$name.tovren"
done
echo "install_check: ok"
