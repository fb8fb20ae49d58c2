#!/usr/bin/env bash
# Refuses includes that reach across the parts of a library by relative path.
# Usage: scripts/check-includes.sh ROOT   (the card library: cardlib)
#
# Each folder directly under ROOT is one part, ROOT's own files another. A part sees another's
# headers only through the include directories of the targets it links, so an include names its
# header by file name. Refused, with the file and line:
#   - a path with a ".." component, in quotes or angle brackets: it climbs out of the folders the
#     build gives the file;
#   - a quoted path with a folder that, from the including file's folder, names a file of another
#     part (as "linux/linux_card_kind.h" would from ROOT).
# Exit status: 0 clean, 1 findings, 2 misuse.
set -euo pipefail
root=${1:?usage: scripts/check-includes.sh ROOT}
if [[ ! -d $root ]]; then
    echo "check-includes: $root is not a folder" >&2
    exit 2
fi
root=$(cd "$root" && pwd -P)

# The part of a file or folder below ROOT: its first folder, or "." for ROOT's own files.
part_of() {
    local relative=${1#"$root"/}
    if [[ $relative == */* ]]; then
        echo "${relative%%/*}"
    else
        echo .
    fi
}

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
findings=0
files=0
while IFS= read -r -d '' file; do
    files=$((files + 1))
    part=$(part_of "$file")
    number=0
    while IFS= read -r line || [[ -n $line ]]; do
        number=$((number + 1))
        [[ $line =~ $include_line ]] || continue
        delimiter=${BASH_REMATCH[1]}
        path=${BASH_REMATCH[2]}
        reason=
        if [[ /$path/ == */../* ]]; then
            reason="climbs out of its folder by relative path"
        elif [[ $delimiter == '"' && $path == */* ]]; then
            target=$(dirname "$file")/$path
            if [[ -e $target ]]; then
                target=$(cd "$(dirname "$target")" && pwd -P)/$(basename "$target")
                if [[ $target != "$root"/* ]]; then
                    reason="reaches out of ${root##*/} by relative path"
                elif [[ $(part_of "$target") != "$part" ]]; then
                    reason="reaches into $(part_of "$target")/ by relative path"
                fi
            fi
        fi
        if [[ -n $reason ]]; then
            echo "${root##*/}/${file#"$root"/}:$number: #include $delimiter$path${delimiter/</>} $reason;" \
                "name the header alone and link the target that offers it" >&2
            findings=$((findings + 1))
        fi
    done <"$file"
done < <(find "$root" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) \
    -print0 | sort -z)

if ((findings > 0)); then
    echo "check-includes: $findings include(s) across parts in ${root##*/}" >&2
    exit 1
fi
echo "check-includes: ${root##*/} clean ($files files)"
