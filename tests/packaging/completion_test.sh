#!/usr/bin/env bash
# The bash, zsh and fish completions cannot fall behind the command line. What halvic has is read
# from the built program itself: its commands from its refusal of one it lacks, each command's
# options from `halvic COMMAND --help`, and the values of an option from its refusal of a bad
# one ("takes text, jsonl, csv or tagged, not 'nope'"); an option whose value is refused without
# naming the option (--output-dir nope) takes a path. Each shell's own completion machinery then
# completes lines in a directory holding one file and one directory, and must offer:
#   - every command, and after `help` the commands it explains;
#   - every option of a command, and no option halvic lacks (but for the pending ones below);
#   - an option's values, and nothing else: no value halvic refuses and no file name;
#   - nothing after an option that takes a number;
#   - directories, and no file, for a directory (--output-dir DIR, dump's DIR); files for a file.
#
# usage: completion_test.sh HALVIC SOURCE_DIR
set -u
halvic=$(realpath "${1:?usage: completion_test.sh HALVIC SOURCE_DIR}")
completions=$(realpath "${2:?}")/completion
here=$(cd "$(dirname "$0")" && pwd)

# Options and values that the completions offer before halvic has them, as "COMMAND OPTION
# VALUE...", while they are being added elsewhere; empty once every one is in halvic. Those halvic
# lacks are checked as the completions offer them: their values and no file.
pending=()

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
fail() {
    echo "FAILED: $1" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir" "$work/dir/out"
touch "$work/dir/catalogue.txt"
cd "$work/dir" || exit 1
file=catalogue.txt directory=out

# --- What halvic has ------------------------------------------------------------------------

# "The commands are convert, diff, dump and help." -> "convert diff dump help"
commands=$("$halvic" no-such-command 2>&1 | sed -n 's/^The commands are \([^.]*\)\..*/\1/p' |
    sed 's/, / /g; s/ and / /')
check "halvic names its commands when it refuses one ($commands)" [ -n "$commands" ]

# "takes a, b or c, not 'nope'" -> "a b c"; values may be quoted (',').
listed_values() {
    sed 's/, /\n/g; s/ or /\n/' <<<"$1" | sed "s/^'\(.*\)'\$/\1/"
}

# Keyed by "COMMAND OPTION", or by COMMAND, which is "." for halvic's own options.
declare -A options       # COMMAND -> its option names, short and long
declare -A positionals   # COMMAND -> the names of its operands, in order
declare -A option_kind   # values, number, directory, file, or "" for a flag
declare -A option_values # the values it takes, a line each
declare -A names_of      # all the names of the option
for command in "" $commands; do
    [ "$command" = help ] && continue
    key=${command:-.}
    help=$("$halvic" $command --help)
    # "  -o,--output-dir,--output DIR", "  --sync", "  -q,--quiet Excludes: --verbose"
    while read -r names type _; do
        [[ $type =~ ^[A-Z]+$ ]] || type=
        all=${names//,/ }
        long=${all##* }
        kind=
        if [ -n "$type" ]; then
            refusal=$("$halvic" $command "$long" nope 2>&1 >/dev/null | head -1)
            if [[ $refusal =~ ^"halvic: error: $command $long takes "(.*)", not 'nope'"$ ]]; then
                if [[ ${BASH_REMATCH[1]} == "a number"* ]]; then
                    kind=number
                else
                    kind=values
                    option_values["$command $long"]=$(listed_values "${BASH_REMATCH[1]}")
                fi
            elif [[ $refusal == *"$long"* ]]; then
                kind=number  # a value of its own kind ("expected a record number")
            elif [ "$type" = DIR ]; then
                kind=directory
            else
                kind=file
            fi
        fi
        for name in $all; do
            options[$key]+=" $name"
            option_kind["$command $name"]=$kind
            option_values["$command $name"]=${option_values["$command $long"]:-}
            names_of["$command $name"]=$all
        done
    done < <(grep -E '^  -' <<<"$help")
    check "halvic ${command:+$command }--help lists options:${options[$key]:- none}" \
        [ -n "${options[$key]:-}" ]
    # "Positionals:" up to the next blank line: "  INPUT TEXT REQUIRED ..."
    positionals[$key]=$(sed -n '/^Positionals:/,/^$/{s/^  \([A-Z]\+\) .*/\1/p}' <<<"$help" |
        tr '\n' ' ')
done

declare -A pending_values # "COMMAND OPTION" -> values offered before halvic takes them
for entry in "${pending[@]}"; do
    read -r command option values <<<"$entry"
    if [ -n "${option_kind["$command $option"]+known}" ]; then
        missing=
        for value in $values; do
            grep -qxF -- "$value" <<<"${option_values["$command $option"]}" || missing+=" $value"
        done
        [ -z "$missing" ] && echo "note: halvic $command $option $values is merged: the pending" \
            "list in $(basename "$0") can lose it"
    else
        options[$command]+=" $option"
        option_kind["$command $option"]=values
        names_of["$command $option"]=$option
    fi
    for name in ${names_of["$command $option"]}; do
        pending_values["$command $name"]=$(tr ' ' '\n' <<<"$values")
    done
done

# --- What the completions must offer --------------------------------------------------------

# expect LINE only|also WORDS [ABSENT]: completing LINE offers WORDS and nothing else (only), or
# WORDS and maybe more, but none of ABSENT (also). Kept as "LINE<Tab>only|also<Tab>WORDS<Tab>ABSENT".
expected=$work/expected
: >"$expected"
expect() {
    local words absent
    read -ra words <<<"$3"
    read -ra absent <<<"${4:-}"
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "${words[*]}" "${absent[*]}" >>"$expected"
}

expect "halvic " only "$commands"
helped=
for command in $commands; do
    "$halvic" help "$command" >/dev/null 2>&1 && helped+=" $command"
done
expect "halvic help " only "$helped"

for command in "" $commands; do
    [ "$command" = help ] && continue
    key=${command:-.}
    prefix="halvic ${command:+$command }"
    expect "$prefix-" only "${options[$key]}"
    [ -z "$command" ] && continue

    # The operands: INPUT, OLD and NEW are files, DIR a directory.
    before=
    for operand in ${positionals[$command]}; do
        if [ "$operand" = DIR ]; then
            expect "$prefix$before" also "$directory" "$file"
        else
            expect "$prefix$before" also "$file $directory"
        fi
        before+="x "
    done
    # An option and its value before the first operand change nothing.
    for option in ${options[$command]}; do
        if [ "${option_kind["$command $option"]}" = values ]; then
            value=$(printf '%s\n' "${option_values["$command $option"]}" \
                "${pending_values["$command $option"]:-}" | grep -m1 .)
            operand=${positionals[$command]%% *}
            if [ "$operand" = DIR ]; then
                expect "$prefix$option $value " also "$directory" "$file"
            else
                expect "$prefix$option $value " also "$file"
            fi
            break
        fi
    done

    for option in ${options[$command]}; do
        kind=${option_kind["$command $option"]}
        values=$(printf '%s\n%s' "${option_values["$command $option"]:-}" \
            "${pending_values["$command $option"]:-}" | grep . | tr '\n' ' ')
        forms=("$prefix$option ")
        [[ $option == --* ]] && forms+=("$prefix$option=")
        for form in "${forms[@]}"; do
            case $kind in
                values) expect "$form" only "$values" ;;
                number) expect "$form" only "" ;;
                directory) expect "$form" also "$directory" "$file" ;;
                file) expect "$form" also "$file" ;;
            esac
        done
    done
done

# --- Each shell's completion, for real ------------------------------------------------------

# Each prints what its shell offers for each line, as "N<Tab>WORD" (N counts the lines from 1).
complete_bash() {
    timeout 120 bash -c '
        source /usr/share/bash-completion/bash_completion || exit 1
        source "$1" || exit 1
        registered=$(complete -p halvic) || exit 1
        function=${registered##*-F }
        function=${function%% *}
        shift
        n=0
        for line; do
            n=$((n + 1))
            (
                # The words as bash takes them apart: "--from=" is "--from" "=" "".
                COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=()
                read -ra parts <<<"$line"
                for part in "${parts[@]}"; do
                    while [[ $part == *=* ]]; do
                        COMP_WORDS+=("${part%%=*}" =)
                        part=${part#*=}
                    done
                    [[ -n $part ]] && COMP_WORDS+=("$part")
                done
                [[ $line == *[\ =] ]] && COMP_WORDS+=("")
                COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                "$function" halvic "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
                for word in "${COMPREPLY[@]}"; do printf "%s\t%s\n" $n "$word"; done
            )
        done
    ' _ "$completions/halvic.bash" "$@"
}
complete_zsh() {
    timeout 120 zsh "$here/completion_zsh.zsh" "$completions" "$@"
}
# fish loads a command's completion from fish_complete_path only when the command is on PATH; what
# fish keeps of a session goes to the test's directory.
complete_fish() {
    PATH=$(dirname "$halvic"):$PATH XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
        XDG_CACHE_HOME=$work/cache timeout 120 fish --no-config -c '
        set -g fish_complete_path $argv[1] $fish_complete_path
        set -l n 0
        for line in $argv[2..-1]
            set n (math $n + 1)
            for match in (complete -C -- $line)
                printf "%s\t%s\n" $n (string split -f1 \t -- $match)
            end
        end' "$completions" "$@"
}

# Holds what each shell offered (OFFERED, "N<Tab>WORD" lines) to what was expected, a line "ok: ..."
# or "FAILED: ..." for each line completed. A word is taken as the shell would read it ("\;" is
# ";"), without a directory's "/" and the "--from=" of a value typed after it.
judge() {
    awk -F '\t' -v shell="$1" '
        function unquote(word,    plain, i, c) {
            for (i = 1; i <= length(word); i++) {
                c = substr(word, i, 1)
                if (c == "\\" && i < length(word)) c = substr(word, ++i, 1)
                plain = plain c
            }
            return plain
        }
        function words(list, set,    all, i, count) {
            count = split(list, all, " ")
            for (i = 1; i <= count; i++) set[all[i]] = 1
            return count
        }
        FILENAME != ARGV[2] { line[++lines] = $1; mode[lines] = $2; want[lines] = $3; absent[lines] = $4; next }
        {
            word = unquote($2)
            sub(/\/$/, "", word)
            option = line[$1]
            if (option ~ /=$/) {
                sub(/.* /, "", option)
                if (index(word, option) == 1) word = substr(word, length(option) + 1)
            }
            if (!(($1, word) in got)) { got[$1, word] = 1; offered[$1] = offered[$1] " " word }
        }
        END {
            for (n = 1; n <= lines; n++) {
                missing = unexpected = ""
                split("", wanted)
                count = words(want[n], wanted)
                for (word in wanted) if (!((n, word) in got)) missing = missing " " word
                split("", banned)
                words(mode[n] == "only" ? offered[n] : absent[n], banned)
                for (word in banned)
                    if ((n, word) in got && !(mode[n] == "only" && word in wanted))
                        unexpected = unexpected " " word
                what = shell ": \x27" line[n] "\x27 offers " (count ? want[n] : "nothing")
                what = what (mode[n] == "only" ? " and nothing else" : "")
                what = what (mode[n] == "also" && absent[n] != "" ? ", not " absent[n] : "")
                if (missing unexpected == "") print "ok: " what
                else print "FAILED: " what ", but misses" (missing == "" ? " nothing" : missing) \
                    " and offers" (unexpected == "" ? " nothing" : unexpected) " besides"
            }
        }' "$expected" "$2"
}

mapfile -t lines < <(cut -f1 "$expected")
for shell in bash zsh fish; do
    if ! command -v "$shell" >/dev/null; then
        fail "$shell is not installed (scripts/bootstrap installs it)"
        continue
    fi
    if ! "complete_$shell" "${lines[@]}" >"$work/offered"; then
        fail "$shell: the completion could not be run"
        continue
    fi
    judge "$shell" "$work/offered" >"$work/judged"
    grep '^ok' "$work/judged"
    grep '^FAILED' "$work/judged" >&2
    failures=$((failures + $(grep -c '^FAILED' "$work/judged")))
done

if [ $failures -ne 0 ]; then
    echo "completion_test: $failures check(s) failed" >&2
    exit 1
fi
