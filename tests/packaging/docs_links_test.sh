#!/usr/bin/env bash
# Every relative link of README.md and docs/*.md leads somewhere, on GitHub and in the installed
# copy: to a file that is installed beside them (README.md, docs/*.md, docs/*.png) and, after a
# '#', to a heading of that file under the name GitHub gives it. The headings of all of them are
# also distinct, since the Windows manual joins them into one page, where a repeated heading would
# take the link meant for the other.
#
# usage: docs_links_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: docs_links_test.sh SOURCE_DIR}
cd "$source_dir" || exit 1
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The text of FILE outside fenced blocks and code spans.
prose() {
    awk '/^```/ { code = !code; next } !code' "$1" | sed 's/`[^`]*`//g'
}

# The anchors GitHub makes for FILE's headings: lower case, punctuation but '-' and '_' dropped,
# spaces as '-', a repeated one numbered -1, -2...
anchors() {
    awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
        sed 's/`//g' | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g' |
        awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

installed=$(ls README.md docs/*.md docs/*.png)
declare -A anchors_of
for doc in README.md docs/*.md; do
    anchors_of[$doc]=$(anchors "$doc")
done
checked=0
for doc in README.md docs/*.md; do
    dir=$(dirname "$doc")
    # Link targets: the (...) after ](, for links and pictures alike.
    targets=$(prose "$doc" | grep -oE '\]\([^)]+\)' | sed 's/^](//; s/)$//')
    for target in $targets; do
        case $target in
        http://* | https://* | mailto:*) continue ;;
        esac
        checked=$((checked + 1))
        path=${target%%#*}
        anchor=
        [[ $target == *'#'* ]] && anchor=${target#*#}
        if [ -z "$path" ]; then
            file=$doc
        else
            file=$(realpath -m --relative-to=. "$dir/$path")
        fi
        if ! grep -qxF -- "$file" <<<"$installed"; then
            fail "$doc links to $target: $file is not among the installed documents"
            continue
        fi
        if [ -n "$anchor" ] && ! grep -qxF -- "$anchor" <<<"${anchors_of[$file]}"; then
            fail "$doc links to $target: $file has no heading #$anchor"
        fi
    done
done
[ "$checked" -gt 0 ] || fail "no relative link found"

# The first heading of README.md is the manual's title, not a section of it.
repeated=$( (tail -n +2 <<<"${anchors_of[README.md]}"; for doc in docs/*.md; do echo "${anchors_of[$doc]}"; done) |
    sort | uniq -d)
[ -z "$repeated" ] || fail "headings that more than one document has: $(echo $repeated)"

if [ $failures -ne 0 ]; then
    echo "docs_links_test: $failures check(s) failed" >&2
    exit 1
fi
echo "ok: $checked relative links lead to installed documents and their headings"
