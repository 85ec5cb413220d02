#!/usr/bin/env bash
# The program as installed: `cmake --install` into a scratch prefix puts every
# file where the desktop looks for it, the desktop entry and the AppStream
# metadata validate, both programs report the project's version, the manual
# pages format cleanly and the shell completion offers commands, options and
# an option's choices.
# Usage: desktop_files_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
id=org.velmoran.Velmoran
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

expected=(
  bin/velmoran bin/velmoran-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/velmoran.1 share/man/man1/velmoran-cli.1
  share/bash-completion/completions/velmoran-cli
)
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expected[@]}"; do [ -s "$prefix/$f" ] || fail "not installed: $f"; done

# Each PNG is square at the size of its folder.
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || continue
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml")"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo lacks release $version"

[ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/velmoran-cli" --version)" = "velmoran-cli $version" ] || fail "velmoran-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/velmoran" --version)" = "velmoran $version" ] ||
  fail "velmoran --version (it must answer without a display)"

for page in velmoran velmoran-cli; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
grep -q '^ *convert IN OUT' "$prefix/share/man/man1/velmoran-cli.1" || fail "velmoran-cli.1 lacks the commands"

# Completion, as bash asks for it while the user types: each case is the line
# typed so far, "|", and words that must be offered (none: nothing offered).
cases=(
  "velmoran-cli |compress convert info"
  "velmoran-cli co|compress convert"
  "velmoran-cli convert a.png b.gif --|--depth --format --help --opaque --quality"
  "velmoran-cli convert a.png b.gif --format |bmp gif ico jpg"
  "velmoran-cli compress a.jpg b.jpg --qu|--quality"
  "velmoran-cli compress a.jpg b.jpg --quality |"
  "velmoran-cli batch a b --fi|--files-from"
  "velmoran-cli |batch"
  "velmoran-cli |optimize"
  "velmoran-cli optimize --in-place --re|--recursive"
  "velmoran-cli batch a b --rec|--recursive"
  "velmoran-cli batch a b --s|--same-folder --shard --shard-count --skip-compressed --skip-existing --suffix"
  "velmoran-cli batch a b --shard |auto"
  "velmoran-cli batch a b --suffix |"
  "velmoran-cli batch a b --|--follow-links --quiet --report"
  "velmoran-cli batch --recursive /us|/usr"
  "velmoran-cli batch --same-folder --quiet /us|/usr"
)
completion_failures=$(PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1/share/bash-completion/completions/velmoran-cli"
  shift
  for c in "$@"; do
    COMP_LINE=${c%%|*}
    want=${c#*|}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _velmoran_cli velmoran-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    got=" ${COMPREPLY[*]} "
    # Commands added later may widen a list: every expected word must be offered.
    for w in $want; do [[ $got == *" $w "* ]] || echo "completing \"$COMP_LINE\" offers\"$got\", not $w"; done
    [[ -n $want || ${#COMPREPLY[@]} -eq 0 ]] || echo "completing \"$COMP_LINE\" offers\"$got\", expected nothing"
  done' _ "$prefix" "${cases[@]}")
[ -z "$completion_failures" ] || fail "$completion_failures"

[ "$failures" -eq 0 ] && echo "all desktop and install checks passed"
exit $((failures > 0))
