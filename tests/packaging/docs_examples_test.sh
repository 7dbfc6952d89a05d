#!/usr/bin/env bash
# The sessions shown in the documents are what halvic prints: every ```console block of README.md
# and docs/*.md is run, and its text must equal the transcript. A block runs in a new directory
# holding a copy of examples/, with the built halvic first on the PATH; each "$ COMMAND" line is run
# by bash (standard error into standard output, as a terminal shows them), and the lines after it,
# up to the next "$ ", are what it must print. Blocks fenced with ``` alone are not run (Windows
# sessions, made-up file names, times that vary).
#
# usage: docs_examples_test.sh HALVIC SOURCE_DIR
set -u
halvic=${1:?usage: docs_examples_test.sh HALVIC SOURCE_DIR}
source_dir=${2:?}
halvic_dir=$(cd "$(dirname "$halvic")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
blocks=0

# Writes each console block of FILE as $work/blocks/N.txt, its first line "FILE:LINE".
extract() {
    awk -v file="$1" -v dir="$work/blocks" -v start="$blocks" '
        /^```console[ \t]*$/ && !inside { inside = 1; n++; out = dir "/" (start + n) ".txt"
                                          print file ":" NR > out; next }
        /^```/ && inside { inside = 0; close(out); next }
        inside { print > out }
        END { print start + n }' "$1"
}

mkdir "$work/blocks"
cd "$source_dir" || exit 1
for doc in README.md docs/*.md; do
    blocks=$(extract "$doc" | tail -n 1)
done
[ "$blocks" -gt 0 ] || { echo "docs_examples_test: no console block found" >&2; exit 1; }

for ((i = 1; i <= blocks; i++)); do
    block=$work/blocks/$i.txt
    where=$(head -n 1 "$block")
    expected=$(tail -n +2 "$block")
    run=$work/run$i
    mkdir "$run" && cp -r "$source_dir/examples" "$run/"
    # The script prints each command as the block shows it, then runs it.
    script=$run/.session.sh
    : >"$script"
    while IFS= read -r line; do
        case $line in
        '$ '*)
            command=${line#'$ '}
            printf 'printf "%%s\\n" %q\n{ %s\n} 2>&1\n' "$line" "$command" >>"$script"
            ;;
        esac
    done < <(tail -n +2 "$block")
    actual=$(cd "$run" && PATH="$halvic_dir:$PATH" COLUMNS=80 LC_ALL=C.UTF-8 bash "$script" 2>&1)
    if [ "$actual" = "$expected" ]; then
        echo "ok: the session at $where"
    else
        echo "FAILED: the session at $where prints otherwise:" >&2
        diff <(echo "$expected") <(echo "$actual") >&2
        failures=$((failures + 1))
    fi
done

if [ $failures -ne 0 ]; then
    echo "docs_examples_test: $failures of $blocks sessions differ" >&2
    exit 1
fi
