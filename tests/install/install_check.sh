#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there with the desktop's
# own validators: the menu entry, the software-centre entry, the manual pages and the
# shell completion.
#   install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
id=io.scalvo.Scalvo
batch=$prefix/bin/scalvo-batch

[ -x "$prefix/bin/scalvo" ] || fail "bin/scalvo not installed"
[[ $("$batch" --version) == "scalvo-batch "[0-9]* ]] || fail "scalvo-batch --version"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"

# The help file Help falls back to: a whole PDF in the documentation folder.
guide=$prefix/share/doc/scalvo/scalvohelp.pdf
[ -f "$guide" ] || fail "no help file $guide"
[ "$(head -c 5 "$guide")" = "%PDF-" ] || fail "$guide is not a PDF"
tail -c 32 "$guide" | grep -q '%%EOF' || fail "$guide is cut short"
if command -v pdfinfo >/dev/null; then
  pdfinfo "$guide" >/dev/null || fail "pdfinfo $guide"
fi

for page in scalvo scalvo-batch; do
  file=$prefix/share/man/man1/$page.1
  [ -f "$file" ] || fail "no man page $page.1"
  # Any warning of the formatter (a bad request, an unknown escape) fails the page.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -P cat "$file" 2>&1 >/dev/null) ||
    fail "man -l $file"
  [ -z "$warnings" ] || fail "man -l $file: $warnings"
done
# The installed page is the installed program's, not a stale copy.
cmp -s <("$batch" --print-man) "$prefix/share/man/man1/scalvo-batch.1" ||
  fail "scalvo-batch.1 differs from scalvo-batch --print-man"

completion=$prefix/share/bash-completion/completions/scalvo-batch
# shellcheck source=/dev/null
source "$completion"
complete_words() { # the words of a command line, the last being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _scalvo_batch
  printf '%s\n' "${COMPREPLY[@]}"
}
[ "$(complete_words scalvo-batch --set resizingm)" = "ResizingMethod=" ] ||
  fail "completion of a setting name in another letter case"
[ "$(complete_words scalvo-batch --set resizingmethod = down)" = 'Downsize\ By\ Pixels' ] ||
  fail "completion of a choice value"
[ "$(complete_words scalvo-batch --set jpeghuffman = )" = $'=true\n=false' ] ||
  fail "completion of a check value"
[ "$(complete_words scalvo-batch --dry)" = "--dry-run" ] || fail "completion of an option"
echo "install check passed"
