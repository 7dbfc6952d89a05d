#!/usr/bin/env zsh
# Prints what zsh's completion system offers at the end of each LINE, with the completion
# functions of FUNCTION_DIR, as "N<Tab>WORD" lines (N counts the LINEs from 1): an interactive zsh
# on a pseudo-terminal (zpty) is given each LINE and a Tab, and compadd, which every completion
# function ends in, reports the matches it adds. No command runs. One shell answers every LINE:
# compinit alone takes a second on a busy machine.
#
# usage: zsh completion_zsh.zsh FUNCTION_DIR LINE...
emulate -L zsh
zmodload zsh/zpty || exit 1
function_dir=${1:?usage: completion_zsh.zsh FUNCTION_DIR LINE...}
shift

setup=$(mktemp) || exit 1
trap 'zpty -d halvic_shell 2>/dev/null; rm -f $setup' EXIT
# The shell under test: no prompt, no dump file, Tab completes through compsys's own
# _main_complete and then says so, ^U clears the line for the next one, and each match that
# compadd adds (after it has filtered them against what is typed) is printed as "match: WORD".
cat >$setup <<'EOF'
PS1= PS2= RPS1=
fpath=($COMPLETION_TEST_DIR $fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' insert-tab false
compadd() {
    # The calls that only ask for matches (-O, -A, -D) are compsys's own bookkeeping.
    if [[ ${(j: :)@[1,(i)(-|--)]} == *-[OAD]* ]]; then
        builtin compadd "$@"
        return
    fi
    local -a halvic_matches
    builtin compadd -A halvic_matches "$@"
    local match
    for match in $halvic_matches; do print -r -- "match: $match"; done
    builtin compadd "$@"
}
halvic_complete() {
    _main_complete
    print -r -- "completion: done"
}
zle -C halvic-complete complete-word halvic_complete
bindkey '^I' halvic-complete
bindkey '^U' kill-whole-line
print -r -- "setup: done"
EOF

zpty halvic_shell env COMPLETION_TEST_DIR=$function_dir zsh -f -i || exit 1
zpty -w halvic_shell ". $setup"
# A line waits until the shell is ready, or its Tab could come before the binding.
awaited='setup: done' n=0 out=
while zpty -r halvic_shell out; do
    out=${out//[$'\r\n']/}
    case $out in
        # zle may have left the cursor after the typed line.
        *match:\ *) print -r -- "$n"$'\t'"${out#*match: }" ;;
        *"$awaited"*)
            (($# == 0)) && exit 0
            ((n++))
            zpty -w -n halvic_shell $'\x15'"$1"$'\t'
            shift
            awaited='completion: done'
            ;;
    esac
done
print -u2 "completion_zsh: the shell ended before line $n was completed"
exit 1
