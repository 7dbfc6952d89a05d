# bash completion for halvic: its commands, their options and the values those take, files for
# INPUT, OLD and NEW, directories for --output-dir and dump's DIR, and nothing after an option that
# takes a number. tests/packaging/completion_test.sh holds it to what the built halvic accepts.

# Offers the words that begin with $cur, quoted where the shell would take them apart (";").
_halvic_values() {
    local word
    for word; do
        [[ $word == "$cur"* ]] || continue
        [[ $word == *[!A-Za-z0-9,._+-]* ]] && printf -v word '%q' "$word"
        COMPREPLY+=("$word")
    done
}

_halvic() {
    local cur prev words cword split
    # -s: "--from=utf" completes as "--from utf".
    _init_completion -s || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            convert | diff | dump | help) command=${words[i]}; break ;;
        esac
    done

    local options
    case $command in
        "")
            if [[ $cur == -* ]]; then
                _halvic_values -h --help --version
            else
                _halvic_values convert diff dump help
            fi
            return
            ;;
        help)
            # "halvic help COMMAND": one command, and help explains the others.
            ((cword == i + 1)) && _halvic_values convert diff dump
            return
            ;;
        convert)
            case $prev in
                -o | --output-dir | --output) _filedir -d; return ;;
                --from) _halvic_values auto bytes utf-8 utf-16 cp1252 latin1; return ;;
                -e | --encoding) _halvic_values latin1 cp1252 utf-8; return ;;
                --wait) return ;;
            esac
            options='-h --help -o --output-dir --output -q --quiet -v --verbose --check --diff
                     --strict --sync --wait --from -e --encoding'
            ;;
        diff)
            case $prev in
                -f | --format) _halvic_values text jsonl; return ;;
                -e | --encoding) _halvic_values latin1 cp1252 utf-8; return ;;
            esac
            options='-h --help -f --format -e --encoding -q --quiet'
            ;;
        dump)
            case $prev in
                -f | --format) _halvic_values text jsonl csv tagged; return ;;
                -e | --encoding) _halvic_values latin1 cp1252 utf-8 utf-16; return ;;
                --delimiter) _halvic_values , ';' tab; return ;;
                -r | --record | -n | --number | --wait) return ;;
            esac
            options='-h --help -f --format -e --encoding --bom --delimiter --wait -r --record
                     -n --number'
            ;;
    esac
    $split && return  # "--check=x": a flag takes no value

    if [[ $cur == -* ]]; then
        _halvic_values $options
    elif [[ $command == dump ]]; then
        _filedir -d
    else
        _filedir
    fi
} && complete -F _halvic halvic
