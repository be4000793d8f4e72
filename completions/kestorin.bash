# bash completion for kestorin.
#
# Options in the case begun (the program takes either: -K is -k); file names
# after -f and -o; for a file argument the logs (*.log, *.txt in either case)
# and folders, or every file when there is no log. Nothing once the file
# names have begun with an option, nor for a third file name without -o:
# the program would refuse both. Needs no bash-completion helpers.

_kestorin_options='-k -i -u -f -v -t -d -h -3 -5 -w -e -j -s -? -b -m -o -8 -l -c -p -n'

# COMPREPLY: the files and folders that begin with $1. For a file argument
# ($2 "logs"): none that begins with "-", which the program would take for an
# option, and only the logs and folders when there is a log among them.
_kestorin_files() {
    local name lower
    local -a all found=() logs=() folders=()
    mapfile -t all < <(compgen -f -- "$1")
    if [[ $2 != logs ]]; then
        found=("${all[@]}")
    else
        for name in "${all[@]}"; do
            [[ $name == -* ]] && continue
            found+=("$name")
            lower=${name,,}
            if [[ -d $name ]]; then
                folders+=("$name")
            elif [[ $lower == *.log || $lower == *.txt ]]; then
                logs+=("$name")
            fi
        done
        ((${#logs[@]})) && found=("${logs[@]}" "${folders[@]}")
    fi
    COMPREPLY=("${found[@]}")
    # Folders get their slash and names their quoting, as for any file name.
    compopt -o filenames 2>/dev/null
    return 0
}

_kestorin() {
    local cur=${COMP_WORDS[COMP_CWORD]} word i output_option=0 files=0
    COMPREPLY=()
    # The words before the cursor, read as the program reads them: options
    # first, each value the next word whatever it looks like, then the file
    # names.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((files)); then
            files=$((files + 1))
            continue
        fi
        case $word in
        -[kKiIuUfFoO])
            if ((i + 1 == COMP_CWORD)); then
                case $word in
                -[fFoO]) _kestorin_files "$cur" any ;;
                esac
                return 0
            fi
            [[ $word == -[oO] ]] && output_option=1
            i=$((i + 1))
            ;;
        -?*) ;;
        *) files=1 ;;
        esac
    done

    if ((files == 0)) && [[ $cur == -* ]]; then
        local options=$_kestorin_options
        [[ $cur == -[A-Z]* ]] && options=${options^^}
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        # Unquoted, the shell would take -? for a file name pattern.
        COMPREPLY=("${COMPREPLY[@]/#-\?/-\\?}")
        return 0
    fi
    ((files >= 2 && !output_option)) && return 0
    _kestorin_files "$cur" logs
}

complete -F _kestorin kestorin
