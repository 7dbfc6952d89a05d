#!/usr/bin/env bash
# The manual pages, the manual's chapters and the bash completion stay honest: each command's
# options in `--help` and in halvic(1)'s section for that command are the same (an option missing
# from either fails), every option is in the chapter that explains its command and offered by the
# completion; the pages render without a warning of man's; halvic-input(5), made from
# docs/input-format.md, holds its table and warnings; the completion offers the commands, the
# formats and file names.
#
# usage: docs_test.sh HALVIC MAN_DIR SOURCE_DIR
#   MAN_DIR holds the built halvic.1.gz, halvic-input.5.gz and halvic-gui.1.gz.
set -u
halvic=${1:?usage: docs_test.sh HALVIC MAN_DIR SOURCE_DIR}
man_dir=${2:?}
source_dir=${3:?}
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

page=$(MANWIDTH=200 man -l "$man_dir/halvic.1.gz" 2>/dev/null)
check "halvic(1) renders" [ -n "$page" ]
check "halvic(1) shows no markup of its own (_HH_)" eval '! grep -qF "_HH_" <<<"$page"'
input_page=$(MANWIDTH=200 man -l "$man_dir/halvic-input.5.gz" 2>/dev/null)
check "halvic-input(5) has its NAME, the table of what is stored for what is written and the warnings" \
    eval 'grep -q "^NAME" <<<"$input_page" && grep -q "^WHAT IS STORED FOR WHAT IS WRITTEN" <<<"$input_page" &&
          grep -q "^WARNINGS" <<<"$input_page"'
# The chapter's table, row by row, in the page: the first line of each row shows the tag, the first
# word of what is written and of what is stored, and whether it warns. The warnings of the
# chapter's session, whole.
rows=$(awk -F'|' 'NF == 6 && /^\| `[@a-z]`/ { print $2 "|" $3 "|" $4 "|" $5 }' \
           "$source_dir/docs/input-format.md" | tr -d '`')
check "docs/input-format.md has the table of what is stored" [ -n "$rows" ]
input_lines=$(MANWIDTH=200 man -l "$man_dir/halvic-input.5.gz" 2>/dev/null | tr -s ' ')
while IFS='|' read -r tag written stored warns; do
    read -r tag <<<"$tag"; read -r written _ <<<"$written"; read -r stored _ <<<"$stored"
    read -r warns <<<"$warns"
    check "halvic-input(5) has the row '$tag $written ... $stored ... $warns'" \
        awk -v t="$tag" -v w="$written" -v s="$stored" -v y="$warns" '
            index($0, " " t " " w " ") == 1 && $NF == y &&
            index(substr($0, length(t) + length(w) + 3), " " s " ") { found = 1 }
            END { exit !found }' <<<"$input_lines"
done <<<"$rows"
flat_page=$(MANWIDTH=1000 man -l "$man_dir/halvic-input.5.gz" 2>/dev/null | tr -s ' \n' '  ')
while IFS= read -r warning; do
    check "halvic-input(5) shows the warning '${warning:0:60}...'" grep -qF -- "$warning" <<<"$flat_page"
done < <(grep '^halvic: warning: ' "$source_dir/docs/input-format.md")
for name in halvic.1 halvic-input.5 halvic-gui.1; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
                   "$man_dir/$name.gz" 2>&1 >/dev/null)
    check "$name renders at 80 columns without a warning ($warnings)" [ -z "$warnings" ]
done
gui_page=$(MANWIDTH=200 man -l "$man_dir/halvic-gui.1.gz" 2>/dev/null)
check "halvic-gui(1) renders" [ -n "$gui_page" ]
check "both pages name the licence and its installed text" \
    eval 'grep -q "Released under the MIT licence" <<<"$page" &&
          grep -qF "/usr/share/doc/halvic/copyright" <<<"$page" &&
          grep -q "Released under the MIT licence" <<<"$gui_page" &&
          grep -qF "/usr/share/doc/halvic-gui/copyright" <<<"$gui_page"'

completion=$source_dir/completion/halvic.bash
scd=$source_dir/docs/man/halvic.1.scd
# The options that halvic(1) describes for COMMAND ("" for halvic itself): the definition lines
# ("*-o*, *--output-dir*, ...") of its subsection "## COMMAND" under OPTIONS, or of OPTIONS before
# the first subsection.
page_options() {
    awk -v command="$1" '
        /^# / { in_options = ($0 == "# OPTIONS"); section = ""; next }
        in_options && /^## / { section = substr($0, 4); next }
        in_options && section == command && /^\*-/ { print }' "$scd" |
        grep -oE '\*--?[a-zA-Z][a-zA-Z-]*\*' | tr -d '*'
}
# The options that `halvic COMMAND --help` lists: "-o,--output-dir TEXT", "--sync".
help_options() {
    "$halvic" $1 --help | grep -oE '^  (-[a-zA-Z],)?--[a-z-]+(,--[a-z-]+)*' | tr ',' '\n' | tr -d ' '
}
declare -A chapter=([halvic]=docs/command-line.md [convert]=docs/command-line.md
                    [dump]=docs/reading-back.md [diff]=docs/reading-back.md)
for command in "" convert diff dump; do
    listed=$(help_options "$command")
    described=$(page_options "$command")
    check "halvic(1) has options for '${command:-halvic}'" [ -n "$described" ]
    for option in $listed; do
        where=$described explained=${chapter[${command:-halvic}]}
        case $option in -h | --help) where=$(page_options "") explained=docs/command-line.md ;; esac
        check "'halvic $command $option' is in halvic(1)'s options for ${command:-halvic}" \
            grep -qxF -- "$option" <<<"$where"
        check "'halvic $command $option' is in $explained" \
            grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$source_dir/$explained"
        if [ "${#option}" -gt 2 ]; then  # the completion offers long options
            check "'halvic $command $option' is offered by the completion" \
                grep -qF -- "$option" "$completion"
        fi
    done
    for option in $described; do
        check "halvic(1)'s '${command:-halvic} $option' is in 'halvic $command --help'" \
            grep -qxF -- "$option" <<<"$listed"
    done
done

# The completion as bash runs it, with bash-completion's helpers.
complete_line() {
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _halvic halvic "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' _ "$completion" "$1"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out" && touch "$work/catalogue.txt"
cd "$work" || exit 1
check "halvic <Tab> offers the commands" [ "$(complete_line 'halvic ')" = "convert diff dump help" ]
check "halvic help <Tab> offers the commands it explains" \
    [ "$(complete_line 'halvic help ')" = "convert diff dump" ]
check "halvic diff --format <Tab> offers the formats" \
    [ "$(complete_line 'halvic diff --format ')" = "text jsonl" ]
check "halvic dump --format <Tab> offers the formats" \
    [ "$(complete_line 'halvic dump --format ')" = "text jsonl csv tagged" ]
check "halvic convert c<Tab> offers the input file" \
    [ "$(complete_line 'halvic convert c')" = "catalogue.txt" ]
check "halvic convert x -o <Tab> offers directories only" \
    [ "$(complete_line 'halvic convert x -o ')" = "out" ]

if [ $failures -ne 0 ]; then
    echo "docs_test: $failures check(s) failed" >&2
    exit 1
fi
