# fish completion for halvic: its commands, their options and the values those take, files for
# INPUT, OLD and NEW, directories for --output-dir and dump's DIR, and nothing after an option that
# takes a number (-x: a value, and no file). tests/packaging/completion_test.sh holds it to what the
# built halvic accepts.

# Whether the line's command is $argv[1] ("" before there is one): halvic takes it first.
function __halvic_command_is
    set -l words (commandline -opc)
    test "$words[2]" = "$argv[1]"
end

# The directories for the value being typed, which may be an option's "--output=DIR".
function __halvic_directories
    __fish_complete_directories (commandline -ct | string replace -r -- '^--[^=]*=' '')
end

set -l top '__halvic_command_is ""'
set -l convert '__halvic_command_is convert'
set -l diff '__halvic_command_is diff'
set -l dump '__halvic_command_is dump'

complete -c halvic -f
complete -c halvic -n $top -a convert -d 'Convert a tagged text file'
complete -c halvic -n $top -a diff -d 'Show what differs between two sets'
complete -c halvic -n $top -a dump -d 'Print the records of a set'
complete -c halvic -n $top -a help -d 'Show the help of a command'
complete -c halvic -n $top -l version -d 'Show the version'
complete -c halvic -s h -l help -d 'Show the help'
# "halvic help COMMAND": one command, and help explains the others.
complete -c halvic -n '__halvic_command_is help; and test (count (commandline -opc)) -eq 2' \
    -a 'convert diff dump'

complete -c halvic -n $convert -F
complete -c halvic -n $convert -s o -l output-dir -l output -x -a '(__halvic_directories)' \
    -d 'Where the seven files go'
complete -c halvic -n $convert -s q -l quiet -d 'Print no warnings'
complete -c halvic -n $convert -s v -l verbose -d 'Print a summary'
complete -c halvic -n $convert -l check -d 'Report as a conversion would, writing nothing'
complete -c halvic -n $convert -l diff -d 'With --check, print what the conversion would change'
complete -c halvic -n $convert -l strict -d 'Fail on any warning'
complete -c halvic -n $convert -l sync -d 'Flush the new files to the disk'
complete -c halvic -n $convert -l wait -x -d 'Give up after waiting SECONDS for another conversion'
complete -c halvic -n $convert -l from -x -a 'auto bytes utf-8 utf-16 cp1252 latin1' \
    -d "How INPUT's texts are read"
complete -c halvic -n $convert -s e -l encoding -x -a 'latin1 cp1252 utf-8' \
    -d 'How --diff reads the texts'

complete -c halvic -n $diff -F
complete -c halvic -n $diff -s f -l format -x -a 'text jsonl' -d 'Output format'
complete -c halvic -n $diff -s e -l encoding -x -a 'latin1 cp1252 utf-8' -d 'How texts are read'
complete -c halvic -n $diff -s q -l quiet -d 'Print only the summary'

complete -c halvic -n $dump -a '(__halvic_directories)'
complete -c halvic -n $dump -s f -l format -x -a 'text jsonl csv tagged' -d 'Output format'
complete -c halvic -n $dump -s e -l encoding -x -a 'latin1 cp1252 utf-8 utf-16' \
    -d 'How texts are read'
complete -c halvic -n $dump -l bom -d 'With --format csv, begin with a byte-order mark'
complete -c halvic -n $dump -l delimiter -x -a ', \; tab' -d 'With --format csv, between fields'
complete -c halvic -n $dump -l wait -x -d 'Give up after waiting SECONDS for a conversion'
complete -c halvic -n $dump -s r -l record -x -d 'Print only record N'
complete -c halvic -n $dump -s n -l number -x -d 'Print the records numbered N'
