# bash completion of vum: the commands, the options with their values and
# file names (also after the colon of /C: /D: /F: /I:count: /K: /L: /O:).
# Installed as share/bash-completion/completions/vum, where bash-completion
# loads it when vum is first completed; `source` it to use it on its own.

# The word under the cursor as the user typed it, from the line itself:
# bash cuts words at each ':' as well, which vum's arguments are full of.
_vum_words()
{
    local line=${COMP_LINE:0:COMP_POINT}
    read -ra _vum_args <<<"$line"
    if [[ -z $line || $line == *[[:blank:]] ]]; then
        _vum_cur=
    else
        _vum_cur=${_vum_args[${#_vum_args[@]} - 1]}
        unset '_vum_args[${#_vum_args[@]}-1]'
    fi
}

# Sets COMPREPLY to the candidates (whole words), cut to the part bash
# replaces: what follows the last word break of the current word.
_vum_reply()
{
    local cut=${_vum_cur%"${_vum_cur##*[$COMP_WORDBREAKS]}"} candidate
    COMPREPLY=()
    for candidate in "$@"; do
        [[ $candidate == "$_vum_cur"* ]] && COMPREPLY+=("${candidate#"$cut"}")
    done
}

# File names after the text prefix (an option and its colon, or nothing),
# directories with their slash and no blank after them.
_vum_files()
{
    local prefix=$1 typed=${_vum_cur#"$1"} name
    local -a names=()
    while IFS= read -r name; do
        [[ -d $name ]] && name+=/
        names+=("$prefix$name")
    done < <(compgen -f -- "$typed")
    _vum_reply "${names[@]}"
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] || [[ ${#COMPREPLY[@]} -gt 1 ]]; then
        compopt -o nospace 2>/dev/null
    fi
    [[ ${#COMPREPLY[@]} -gt 0 ]] && compopt -o filenames 2>/dev/null
    return 0
}

_vum()
{
    local _vum_cur
    local -a _vum_args
    _vum_words
    # After "--" every argument is a file name.
    local arg
    for arg in "${_vum_args[@]:1}"; do
        if [[ $arg == -- ]]; then
            _vum_files ""
            return 0
        fi
    done
    if [[ ${#_vum_args[@]} -le 1 ]]; then
        case $_vum_cur in
        [Jj]:*) _vum_files "${_vum_cur:0:2}" ;;
        [Ss]:*) COMPREPLY=() ;;
        *)
            _vum_reply S: J: J help --help --version
            [[ ${#COMPREPLY[@]} -gt 0 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
            ;;
        esac
        return 0
    fi
    case $_vum_cur in
    [/-][CcDdFfKkLlOo]:*) _vum_files "${_vum_cur:0:3}" ;;
    [/-][Ii]:*:*)
        local head=${_vum_cur#???}
        _vum_files "${_vum_cur:0:3}${head%%:*}:"
        ;;
    [/-][Ii]:* | [/-][Bb]:*) COMPREPLY=() ;;
    [/-]*)
        local lead=${_vum_cur:0:1} option
        local -a options=()
        for option in B: C C: D: F: I: K K: L L: O: P Q R:+ R:- U V W W:1 W:N; do
            [[ ${_vum_cur:1:1} == [a-z] ]] && option=${option,,}
            options+=("$lead$option")
        done
        [[ $lead == - ]] && options+=(--)
        _vum_reply "${options[@]}"
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
        ;;
    *) _vum_files "" ;;
    esac
    return 0
}

complete -F _vum vum
