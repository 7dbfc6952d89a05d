#!/usr/bin/env bash
# The Windows build's commit killed at each of its steps: the test variant ends itself there, as
# TerminateProcess ends a program, with nothing cleaned up. Then one build takes the folder, the
# Linux build and the Windows build in turn, dumping or converting (and the Linux build reads what
# the Windows build took): one whole set and nothing else, old before the commit is done and new
# after it, as the Linux build's kill tables show (tests/fault_test.cpp). Without a Linux build the
# Windows build takes every folder.
#
# usage: commit_kills_test.sh SEAMED_HALVIC_EXE HALVIC_EXE WINEPREFIX [LINUX_HALVIC]
set -u -o pipefail

usage="usage: commit_kills_test.sh SEAMED_HALVIC_EXE HALVIC_EXE WINEPREFIX [LINUX_HALVIC]"
seamed=${1:?$usage}
windows=${2:?$usage}
export WINEPREFIX=${3:?$usage}
linux=${4:-}
name=commit_kills_test
. "$(dirname "$0")/checks.sh"
# One Wine server for the whole run, so that each program starts in a fraction of a second.
wineserver -p

builds=(Windows)
if [ -x "$linux" ]; then builds+=(Linux); else echo "$name: no Linux build; the Windows build only"; fi
run() { if [ "$1" = Windows ]; then wine "$windows" "${@:2}"; else "$linux" "${@:2}"; fi; }

seq 1 300 | awk '{ print "<@>" $1 "<l>one<s>text " $1 % 7 "<m>" $1 }' >old.txt
seq 1000 1500 | awk '{ print "<@>" $1 "<l>two<s>other " $1 % 5 "<m>" $1 % 40 }' >new.txt
mkdir set-old set-new
run Windows convert old.txt -o set-old && run Windows convert new.txt -o set-new ||
    { echo "$name: FAIL: the reference sets" >&2; exit 1; }
# What each build's dump shows of each set.
for build in "${builds[@]}"; do
    for set in old new; do run "$build" dump "set-$set" >"$build-$set.dump" || exit 1; done
done

# A commit that replaces seven files has 23 steps: 1 writes the commit record, 2 to 15 keep each
# old file under a second name and put the new one in its place, 16 removes the record (the commit
# is done once it is gone), 17 to 23 remove the old files. The conversion is stopped before step
# N; one stopped past the last step ends as usual.
step=1
while [ $step -le 30 ]; do
    rm -rf out && cp -r set-old out
    HALVIC_TEST_KILL_AT_COMMIT_STEP=$step wine "$seamed" convert new.txt -o out 2>killed.err
    status=$?
    [ $status = 0 ] && break
    check "step $step: the conversion ends there, killed" [ $status = 9 ]
    expected=old
    [ $step -gt 16 ] && expected=new
    recorded=$([ -e out/.halvic.commit ] && echo yes || echo no)

    # Who takes the folder: the two builds in turn, each dumping, then converting, in turn.
    taker=${builds[$((step % ${#builds[@]}))]}
    action=$([ $((step / ${#builds[@]} % 2)) = 0 ] && echo dump || echo convert)
    if [ "$action" = dump ]; then
        run "$taker" dump out >taken.out 2>taken.err
    else
        run "$taker" convert new.txt -o out >taken.out 2>taken.err
        expected=new
    fi
    taken=$?
    what="step $step: the $taker build's $action"
    check "$what succeeds" [ $taken = 0 ]
    if [ $recorded = yes ]; then
        check "$what puts the old files back, and says so" \
            grep -q 'was cut off while it replaced the files; the old files were put back' taken.err
    else
        check "$what says nothing" [ ! -s taken.err ]
    fi
    [ "$action" = dump ] && check "$what shows the $expected set" cmp -s taken.out "$taker-$expected.dump"
    check "$what leaves the $expected set whole, and nothing else" \
        [ "$(files_of out)" = "$(files_of set-$expected)" ]

    # What the Windows build took the Linux build reads (each start of Wine costs more).
    if [ "$taker" = Windows ] && [ ${#builds[@]} = 2 ]; then
        run Linux dump out >read.out 2>read.err
        read=$?
        check "step $step: the Linux build then reads the $expected set, and says nothing" \
            eval '[ $read = 0 ] && [ ! -s read.err ] && cmp -s read.out "Linux-$expected.dump"'
    fi
    step=$((step + 1))
done
check "the commit was stopped at each of its 23 steps, and the conversion past them ends well" \
    eval '[ $step = 24 ] && [ $status = 0 ]'
check "the conversion past the last step leaves the new set, and nothing else" \
    [ "$(files_of out)" = "$(files_of set-new)" ]

[ $failures = 0 ]
