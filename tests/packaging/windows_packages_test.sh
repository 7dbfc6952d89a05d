#!/usr/bin/env bash
# The Windows packages: cpack makes the ZIP and the NSIS installer, both with the licence (shown on
# the installer's licence page), the notices of the libraries linked in and the manual as one HTML
# page; the installer installs silently under Wine, the installed halvic.exe runs from the PATH
# and names the licence, the Start-menu shortcuts start the dialog in the user's Documents and
# open the manual, Explorer offers Halvic for .txt files, and the uninstaller takes it all away
# again, leaving a program in use for the next restart.
#
# usage: windows_packages_test.sh BUILD_DIR WINEPREFIX SOURCE_DIR
set -u -o pipefail

usage="usage: windows_packages_test.sh BUILD_DIR WINEPREFIX SOURCE_DIR"
build=${1:?$usage}
export WINEPREFIX=${2:?$usage}
source_dir=${3:?$usage}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY  # the silent installer shows no window

work=$(mktemp -d "${TMPDIR:-/tmp}/halvic-packages-test.XXXXXX") || exit 1
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
failures=0
log() { echo "windows_packages_test: $*"; }
fail() {
    echo "windows_packages_test: FAIL: $*" >&2
    exit 1
}
check() {
    local what=$1
    shift
    if "$@"; then log "ok: $what"; else
        echo "windows_packages_test: FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}

(cd "$build" && cpack -G "ZIP;NSIS" -B "$work/packages" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
zip=$(ls "$work"/packages/*.zip) || fail "no ZIP package"
installer=$(ls "$work"/packages/*.exe) || fail "no NSIS installer"
listing=$(unzip -Z1 "$zip")
terms="LICENSE.txt THIRD-PARTY-NOTICES.txt manual.html"
for file in bin/halvic.exe bin/halvic-gui.exe $terms; do
    check "the ZIP holds $file" eval 'echo "$listing" | grep -q "^[^/]*/$file\$"'
done
unzip -q "$zip" -d "$work/zip"
unzipped=$(ls -d "$work"/zip/*/)

# FILE is SOURCE with CR LF line ends, so that Notepad shows its lines.
is_crlf_copy() {
    [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ] && cmp -s <(tr -d '\r' <"$1") "$2"
}
check "the ZIP's LICENSE.txt is LICENSE, with CR LF" \
    is_crlf_copy "$unzipped/LICENSE.txt" "$source_dir/LICENSE"
check "the ZIP's THIRD-PARTY-NOTICES.txt is packaging/windows's, with CR LF" \
    is_crlf_copy "$unzipped/THIRD-PARTY-NOTICES.txt" "$source_dir/packaging/windows/THIRD-PARTY-NOTICES.txt"
check "the notices hold the GCC runtime's exception and licence, MinGW-w64's and winpthreads'" \
    eval 'grep -q "^GCC RUNTIME LIBRARY EXCEPTION" "$unzipped/THIRD-PARTY-NOTICES.txt" &&
          grep -q "GNU GENERAL PUBLIC LICENSE" "$unzipped/THIRD-PARTY-NOTICES.txt" &&
          grep -q "^License: ZPL-2.1" "$unzipped/THIRD-PARTY-NOTICES.txt" &&
          grep -q "^Files: mingw-w64-libraries/winpthreads/" "$unzipped/THIRD-PARTY-NOTICES.txt"'
# The installer's licence page shows LICENSE.
nsi=$(find "$work/packages" -name project.nsi | head -n 1)
licence_page=$(sed -n 's/^ *!insertmacro MUI_PAGE_LICENSE "\(.*\)"\r*$/\1/p' "$nsi")
check "the installer's licence page shows LICENSE (it shows '$licence_page')" \
    is_crlf_copy "$licence_page" "$source_dir/LICENSE"

# The manual: one page titled by the README's first heading, with the contents under it, then
# every other heading of the README and of the chapters of docs/manual-chapters, each chapter's
# title beside the README's sections, its in-page links leading to them, its styles and pictures
# inside it.
manual=$unzipped/manual.html
chapters=$(grep -v '^#' "$source_dir/docs/manual-chapters")
headings=$(cd "$source_dir/docs" && awk '/^```/ { code = !code } !code && /^##?#?#? / { n++ } END { print n }' \
    ../README.md $chapters)
check "the manual is titled 'Halvic manual', with the contents under the title" \
    eval 'grep -q "<title>Halvic manual</title>" "$manual" &&
          grep -q "<h1 class=\"title\">Halvic</h1>" "$manual" && grep -q "<nav id=\"TOC\"" "$manual"'
check "the manual has the $headings headings of the README and its chapters, and Contents" \
    [ "$(grep -oE '<h[1-6][ >]' "$manual" | wc -l)" = $((headings + 1)) ]
for chapter in $chapters; do
    title=$(grep -m 1 '^# ' "$source_dir/docs/$chapter" | sed 's/^# //')
    check "the manual holds the chapter '$title' ($chapter) as a section of its own" \
        grep -q "<h1 id=\"[^\"]*\">$title</h1>" "$manual"
done
check "the manual has the sections a Windows user looks for" \
    eval 'grep -q "<h1 id=\"windows\">Windows</h1>" "$manual" &&
          grep -q "<h1 id=\"the-command-line\">The command line</h1>" "$manual" &&
          grep -q "<a href=\"#windows\"" "$manual"'
broken=$(grep -o 'href="#[^"]*"' "$manual" | sed 's/href="#\(.*\)"/\1/' | sort -u |
         while read -r anchor; do grep -q "id=\"$anchor\"" "$manual" || echo "#$anchor"; done)
check "every in-page link of the manual leads to a heading (broken: $broken)" [ -z "$broken" ]
check "the manual needs no network: its styles and pictures are inside it" \
    eval 'grep -q "<style" "$manual" && grep -q "<img src=\"data:image/png;base64," "$manual" &&
          ! grep -qE "<(link|script|img)[^>]*(href|src)=\"(https?:)?//" "$manual"'

mkdir -p "$WINEPREFIX"
# A prefix made beforehand (ctest copies one for each test) is used as it is.
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >"$work/wine.log" 2>&1
wine "$installer" /S >>"$work/wine.log" 2>&1
check "the installer ends with status 0" [ $? = 0 ]
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Halvic"
check "installed under Program Files" [ -f "$installed/bin/halvic.exe" -a -f "$installed/bin/halvic-gui.exe" ]
for file in $terms; do
    check "installed: $file, as in the ZIP" cmp -s "$installed/$file" "$unzipped/$file"
done
# No test seam ships: the variables that reach them are read by the test variants in the build's
# seamed/ folders alone, where the same search finds them (so that it is known to work); the
# dialog's is a UTF-16 string.
seam_names() {
    { strings -a "$1"; strings -a -el "$1"; } |
        grep -E -o 'HALVIC_TEST_[A-Z_]*|HALVIC_GUI_REPORT' | sort -u | tr '\n' ' '
}
for program in "$unzipped"bin/halvic.exe "$unzipped"bin/halvic-gui.exe \
    "$installed"/bin/halvic.exe "$installed"/bin/halvic-gui.exe; do
    check "$program reads no test seam's variable ($(seam_names "$program"))" \
        [ -z "$(seam_names "$program")" ]
done
for program in "$build"/cli/seamed/halvic.exe "$build"/app/seamed/halvic-gui.exe; do
    check "the test variant $program reads them ($(seam_names "$program"))" \
        [ -n "$(seam_names "$program")" ]
done
gui="$installed/bin/halvic-gui.exe"
file_version=$(strings -a -el "$gui" | grep -A1 -x FileVersion | tail -n 1)
check "halvic-gui.exe's version resource says 1.0.0.1 (got '$file_version')" [ "$file_version" = 1.0.0.1 ]
texts=$(strings -a "$gui")
check "halvic-gui.exe's manifest asks for common controls 6 and per-monitor DPI awareness" \
    eval 'grep -q Microsoft.Windows.Common-Controls <<<"$texts" && grep -q PerMonitorV2 <<<"$texts"'
# A new Command Prompt finds halvic on the PATH, and Explorer has the verb on .txt files and
# Halvic under "Open with" (one Wine start for all of it).
gui_command='"C:\Program Files\Halvic\bin\halvic-gui.exe" "%1"'
classes='HKLM\Software\Classes'
sed 's/$/\r/' >"$drive_c/halvic-checks.bat" <<EOF
@echo off
halvic --version
reg query "HKLM\System\CurrentControlSet\Control\Session Manager\Environment" /v PATH
reg query $classes\SystemFileAssociations\.txt\shell\Halvic.Convert /ve
reg query $classes\SystemFileAssociations\.txt\shell\Halvic.Convert\command /ve
reg query $classes\.txt\OpenWithProgids /v Halvic.TextFile
reg query $classes\Halvic.TextFile\shell\open\command /ve
reg query $classes\Applications\halvic-gui.exe\shell\open\command /ve
EOF
wine cmd /c 'C:\halvic-checks.bat' >"$work/installed.txt" 2>&1
installed_text=$(tr -d '\r' <"$work/installed.txt")
value() { grep -F -A2 "$1" <<<"$installed_text" | grep -o 'REG_[A-Z_]*  *.*' | sed 's/^REG_[A-Z_]*  *//' | head -n 1; }
check "halvic --version in a new Command Prompt says 'halvic 1.0.0.1' (got '$(head -n 1 <<<"$installed_text")')" \
    [ "$(head -n 1 <<<"$installed_text")" = "halvic 1.0.0.1" ]
check "and names the licence's installed text (got '$(sed -n 2p <<<"$installed_text")')" \
    [ "$(sed -n 2p <<<"$installed_text")" = 'Released under the MIT licence: see C:\Program Files\Halvic\LICENSE.txt.' ]
check "the machine's PATH holds C:\\Program Files\\Halvic\\bin ($(value 'Session Manager\Environment'))" \
    eval 'value "Session Manager\\Environment" | tr ";" "\n" | grep -qxF "C:\\Program Files\\Halvic\\bin"'
check "the context-menu verb on .txt files is 'Convert with Halvic'" \
    [ "$(value 'Halvic.Convert' | head -n 1)" = "Convert with Halvic" ]
check "the verb starts the dialog with the file ($(value 'Halvic.Convert\command'))" \
    [ "$(value 'Halvic.Convert\command')" = "$gui_command" ]
check "Halvic is offered under \"Open with\" for .txt files" \
    eval 'value "OpenWithProgids" >/dev/null && grep -q "Halvic.TextFile  *REG_SZ" <<<"$installed_text"'
check "\"Open with\" starts the dialog with the file" \
    eval '[ "$(value "Halvic.TextFile\\shell\\open\\command")" = "$gui_command" ] &&
          [ "$(value "halvic-gui.exe\\shell\\open\\command")" = "$gui_command" ]'
shortcut=$(find "$drive_c" -path '*Start Menu/Programs/Halvic/Halvic.lnk' | head -n 1)
check "a Start-menu shortcut to the dialog" [ -n "$shortcut" ]
check "the shortcut starts halvic-gui.exe" grep -qa 'halvic-gui.exe' "$shortcut"
# Its working folder, where the dialog writes: the Documents of the user who starts it.
link_texts=$(strings -a "$shortcut"; strings -a -el "$shortcut")
check "the shortcut starts in %USERPROFILE%\\Documents" \
    eval 'grep -qxF "%USERPROFILE%\\Documents" <<<"$link_texts"'
manual_shortcut=$(dirname "$shortcut")/"Halvic manual.lnk"
check "a Start-menu shortcut 'Halvic manual' beside it" [ -f "$manual_shortcut" ]
check "it opens the installed manual.html" grep -qa 'manual.html' "$manual_shortcut"

# Uninstalled silently while halvic.exe runs (waiting at its prompt): the rest goes, the program
# goes at the next restart and the log says so. Run in place (_?=): the uninstaller waits for
# itself.
mkfifo "$work/stdin"
wine "$installed/bin/halvic.exe" <"$work/stdin" >/dev/null 2>"$work/prompt.txt" &
exec 3>"$work/stdin"
for _ in $(seq 100); do [ -s "$work/prompt.txt" ] && break; sleep 0.1; done
wine "$installed/Uninstall.exe" /S '_?=C:\Program Files\Halvic' >>"$work/wine.log" 2>&1
exec 3>&-
wait
wineserver -w
uninstall_log=$(find "$drive_c/users" -name Halvic-uninstall.log | head -n 1)
check "its log says that halvic.exe goes at the restart" \
    grep -qF 'C:\Program Files\Halvic\bin\halvic.exe was running: it will be removed when Windows restarts.' "$uninstall_log"
check "the uninstaller removes the dialog" [ ! -e "$installed/bin/halvic-gui.exe" ]
check "the running halvic.exe stays until the restart" [ -e "$installed/bin/halvic.exe" ]
check "the shortcut is removed" [ ! -e "$shortcut" ]
check "the manual's shortcut is removed" [ ! -e "$manual_shortcut" ]
for file in $terms; do
    check "the uninstaller removes $file" [ ! -e "$installed/$file" ]
done
# Nothing of Halvic's is left in the registry (the PATH entry, the verb, "Open with", the
# uninstaller's entry) but the files to be removed at the restart, and the desktop menu entries
# that Wine made for the shortcuts and keeps.
left=$(grep -i halvic "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg |
       grep -v -E -e '"PendingFileRenameOperations"=' -e '\.(desktop|menu)"=')
check "nothing in the registry names Halvic: $left" [ -z "$left" ]

if [ $failures -ne 0 ]; then
    echo "windows_packages_test: $failures check(s) failed; Wine said: $(tail -20 "$work/wine.log")" >&2
    exit 1
fi
log "passed"
