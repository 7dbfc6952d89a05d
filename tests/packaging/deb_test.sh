#!/usr/bin/env bash
# The Debian packages as a user gets them: built with cpack, unpacked with dpkg-deb, the unpacked
# halvic runs and converts the example, --version names the licence's installed text, the
# copyright file is machine-readable, the manual pages render, the installed README and chapters
# link only to each other, the completion offers the commands, lintian finds nothing, and
# `cmake --install` installs exactly what the packages hold.
#
# usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -u
build=${1:?usage: deb_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?}
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; echo "deb_test: cpack failed" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
debs=("$work/debs/halvic_${version}_amd64.deb")
[ -f "$build/app/halvic-gui" ] && debs+=("$work/debs/halvic-gui_${version}_amd64.deb")
for deb in "${debs[@]}"; do
    check "$(basename "$deb") was made" [ -f "$deb" ]
    dpkg-deb -x "$deb" "$work/root"
done
check "the command line's package does not need the dialog's libraries" \
    eval '! dpkg-deb -f "${debs[0]}" Depends | grep -q wx'

root=$work/root
# No test seam ships: the variables that reach them are read by the test variants in the build's
# seamed/ folders alone, where the same search finds them (so that it is known to work).
seam_names() {
    strings -a "$1" | grep -E -o 'HALVIC_TEST_[A-Z_]*|HALVIC_GUI_REPORT' | sort -u | tr '\n' ' '
}
for program in "$root"/usr/bin/*; do
    check "the packaged $(basename "$program") reads no test seam's variable ($(seam_names "$program"))" \
        [ -z "$(seam_names "$program")" ]
done
variants=("$build/cli/seamed/halvic")
[ -f "$build/app/halvic-gui" ] && variants+=("$build/app/seamed/halvic-gui")
for program in "${variants[@]}"; do
    check "the test variant $program reads them ($(seam_names "$program"))" \
        [ -n "$(seam_names "$program")" ]
done
# Each program names the copyright file of its own package, wherever it was unpacked.
licence_line() { echo "Released under the MIT licence: see $1/share/doc/$2/copyright."; }
check "the unpacked halvic --version names its version and licence" \
    [ "$("$root/usr/bin/halvic" --version)" = "halvic $version"$'\n'"$(licence_line "$root/usr" halvic)" ]
if [ -f "$root/usr/bin/halvic-gui" ]; then
    check "the unpacked halvic-gui --version names its version and licence" \
        [ "$(env -u DISPLAY "$root/usr/bin/halvic-gui" --version)" = \
          "halvic-gui $version"$'\n'"$(licence_line "$root/usr" halvic-gui)" ]
fi

# The copyright file in the machine-readable format: each Files: paragraph names a licence that a
# paragraph of its own spells out; the whole is MIT (Debian's name for its wording: Expat), the
# grid-reference fixture CC BY 4.0.
copyright=$root/usr/share/doc/halvic/copyright
dep5=$(awk -v RS= '
    NR == 1 && !/^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/\n/ {
        print "no Format: line"
    }
    /^Files:/ { match($0, /\nLicense: [^\n]*/); used[substr($0, RSTART + 10, RLENGTH - 10)] = 1
                 split($0, lines, "\n"); files[lines[1]] = substr($0, RSTART + 10, RLENGTH - 10) }
    /^License: / { split($0, lines, "\n"); if (length(lines) > 1) given[substr(lines[1], 10)] = 1 }
    END {
        for (name in used) if (!(name in given)) print "no text for " name
        print "whole: " files["Files: *"]; print "fixture: " files["Files: tests/data/gridrefs.tsv"]
    }' "$copyright")
check "the copyright file parses as DEP-5, MIT for the whole ($(tr '\n' ';' <<<"$dep5"))" \
    [ "$dep5" = $'whole: Expat\nfixture: CC-BY-4.0' ]
expat=$(awk -v RS= '/^License: Expat\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//')
check "its Expat text is LICENSE's" [ "$expat" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ]
mkdir "$work/out"
"$root/usr/bin/halvic" convert "$source_dir/examples/sample.txt" -o "$work/out"
for name in qxase.qxd qxm.qxd qxa.qxd qxn.qxd qxi.qxd qxc.qxd qxs.qxd; do
    check "the unpacked halvic writes $name as expected" \
        cmp -s "$work/out/$name" "$source_dir/examples/expected/$name"
done
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/man5/*.5.gz; do
    check "$(basename "$page") renders" eval '[ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ]'
done
offered=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE="halvic "; COMP_POINT=7; COMP_WORDS=(halvic ""); COMP_CWORD=1
    _halvic halvic "" halvic
    echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/halvic")
check "the installed completion offers the commands (got '$offered')" \
    [ "$offered" = "convert diff dump help" ]

for file in share/doc/halvic/README.md share/zsh/vendor-completions/_halvic \
    share/fish/vendor_completions.d/halvic.fish; do
    check "the command line's package holds $file" [ -s "$root/usr/$file" ]
done
check "the installed README's and chapters' links all lead to installed documents" \
    "$source_dir/tests/packaging/docs_links_test.sh" "$root/usr/share/doc/halvic"
check "halvic-input(5), made from the input format's chapter, is installed" \
    [ -s "$root/usr/share/man/man5/halvic-input.5.gz" ]

lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1
check "lintian finds no error or warning: $(grep -E '^[EW]:' "$work/lintian.log" | head -5)" \
    eval '! grep -qE "^[EW]:" "$work/lintian.log"'

# cmake --install puts exactly the packages' files under any prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
packaged=$(cd "$root/usr" && find . -type f | sort)
check "cmake --install installs what the packages hold" [ "$installed" = "$packaged" ]
check "the installed halvic --version names the licence's text under that prefix" \
    [ "$("$work/prefix/bin/halvic" --version | tail -n 1)" = "$(licence_line "$work/prefix" halvic)" ]

if [ $failures -ne 0 ]; then
    echo "deb_test: $failures check(s) failed" >&2
    exit 1
fi
