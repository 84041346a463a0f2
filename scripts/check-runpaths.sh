#!/usr/bin/env bash
# Fails when a built ELF file has a run path (DT_RUNPATH or DT_RPATH) that makes the loader search
# the working directory: an empty entry ("a::b", a leading or trailing ':') or a relative one.
# Such a program loads any library of the right name from wherever it is started.
#
#   scripts/check-runpaths.sh DIR...     (CI: every build tree it makes, and the staged install)
#
# Every regular file under each DIR that begins with the ELF magic is read with readelf -d, but
# object files (*.o), which have no dynamic section and so no run path. An entry must be absolute
# or start with $ORIGIN. A DIR that does not exist is an error.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 DIR..." >&2
    exit 2
fi

# Prints what is wrong with one run path (the text between readelf's brackets); nothing if it is
# sound. `read -a` drops a trailing empty field, so the empty entries are found first, whole.
runpath_fault() {
    local path=$1 entry entries
    if [ -z "$path" ] || [[ "$path" == :* || "$path" == *: || "$path" == *::* ]]; then
        echo "an empty entry"
        return
    fi
    IFS=: read -ra entries <<<"$path"
    for entry in "${entries[@]}"; do
        case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *) echo "the relative entry '$entry'" ;;
        esac
    done
}

bad=0
files=0
with_paths=0
for dir in "$@"; do
    if [ ! -d "$dir" ]; then
        echo "FAILED: no directory $dir" >&2
        bad=1
        continue
    fi
    while IFS= read -r -d '' file; do
        magic=
        IFS= read -r -n 4 magic <"$file" 2>/dev/null || true
        [ "$magic" = $'\x7fELF' ] || continue
        files=$((files + 1))
        paths=$(readelf -d "$file" 2>/dev/null | grep '(R\(UN\)\?PATH)' || true)
        [ -n "$paths" ] || continue
        with_paths=$((with_paths + 1))
        while IFS= read -r line; do
            path=$(printf '%s\n' "$line" | sed 's/.*path: \[\(.*\)\]$/\1/')
            fault=$(runpath_fault "$path")
            if [ -n "$fault" ]; then
                echo "FAILED: $file: run path [$path] has $fault, which is the working" \
                     "directory or relative to it" >&2
                bad=1
            fi
        done <<<"$paths"
    done < <(find "$dir" -type f ! -name '*.o' -print0)
done

if [ "$bad" -eq 0 ]; then
    echo "check-runpaths: $files ELF files, $with_paths with run paths, none empty or relative"
fi
exit "$bad"
