#!/usr/bin/env bash
# Loads COMPLETION_FILE into a bash of its own, as the bash-completion loader
# does, and prints what it offers for LINE (the cursor at its end) in
# WORK_DIR, one match a line. Fails unless the file registers the function
# for kestorin. Used by completion_test.sh.
#
#   bash_complete.sh COMPLETION_FILE WORK_DIR LINE
exec bash --norc --noprofile -c '
    source "$1" || exit 1
    registered=$(complete -p kestorin) || exit 1
    [ "$registered" = "complete -F _kestorin kestorin" ] ||
        { echo "registered as: $registered" >&2; exit 1; }
    cd "$2" || exit 1
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$3 COMP_POINT=${#3}
    _kestorin kestorin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for match in "${COMPREPLY[@]}"; do printf "%s\n" "$match"; done
' bash_complete "$@"
