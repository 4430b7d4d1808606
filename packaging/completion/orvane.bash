# bash completion for orvane and orvane-render, installed under both names.
#
# The options come from the program's own --help, read once per program, so that an
# option the program gains completes without a change here; an option whose help names
# a value (--threads N) takes the next word as that value. Volumes complete by the
# extensions the programs read, and folders too (a DICOM series is opened by its folder).

_orvane_volume_extensions='dat nii nii.gz hdr hdr.gz img img.gz nrrd nhdr mha mhd tif tiff dcm'
_orvane_image_extensions='png tif tiff f32'
declare -gA _orvane_help_options _orvane_help_valued

# Reads the options of program $1 from its --help: entries two columns in, such as
# "  -o OUT  the final image" or "  -h, --help     Displays help"; a word one space after
# the names is the option's value.
_orvane_read_options() {
    local program=$1 line option
    [[ -n ${_orvane_help_options[$program]+set} ]] && return
    _orvane_help_options[$program]=' '
    _orvane_help_valued[$program]=' '
    local entry='^ {1,4}(-[^ ,]+(, -[^ ,]+)*)( [^ ])?'
    while IFS= read -r line; do
        [[ $line =~ $entry ]] || continue
        local -a names
        IFS=' ' read -r -a names <<<"${BASH_REMATCH[1]//,/}"
        for option in "${names[@]}"; do
            _orvane_help_options[$program]+="$option "
            [[ -n ${BASH_REMATCH[3]} ]] && _orvane_help_valued[$program]+="$option "
        done
    done < <("$program" --help 2>/dev/null)
}

# Completes $2 as files whose names end in one of the extensions $1 (any case), or
# folders.
_orvane_complete_files() {
    local -a extensions
    IFS=' ' read -r -a extensions <<<"$1"
    local cur=$2 name extension lower
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
    for name in $(compgen -f -- "$cur"); do
        [[ -d $name ]] && continue
        lower=${name,,}
        for extension in "${extensions[@]}"; do
            if [[ $lower == *."$extension" ]]; then
                COMPREPLY+=("$name")
                break
            fi
        done
    done
}

# The part both programs share: options, and volumes elsewhere. Returns 1 when the word
# is the value of an option the caller knows better.
_orvane_complete_common() {
    local program=$1 cur=$2 prev=$3
    _orvane_read_options "$program"
    local IFS=$'\n'
    if [[ $cur == -* ]]; then
        COMPREPLY=($(IFS=' ' compgen -W "${_orvane_help_options[$program]}" -- "$cur"))
        return 0
    fi
    if [[ ${_orvane_help_valued[$program]} == *" $prev "* ]]; then
        return 1
    fi
    _orvane_complete_files "$_orvane_volume_extensions" "$cur"
}

_orvane_render() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    local IFS=$'\n'
    case $prev in
    --view)
        COMPREPLY=($(IFS=' ' compgen -W 'front back left right top bottom' -- "$cur"))
        return
        ;;
    -o | --output)
        _orvane_complete_files "$_orvane_image_extensions" "$cur"
        return
        ;;
    --raw)
        _orvane_complete_files 'f32' "$cur"
        return
        ;;
    --views)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    esac
    # Numbers and the like: nothing to offer.
    _orvane_complete_common "$1" "$cur" "$prev" || COMPREPLY=()
}

_orvane() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    _orvane_complete_common "$1" "$cur" "$prev" || COMPREPLY=()
}

complete -F _orvane_render orvane-render
complete -F _orvane orvane
