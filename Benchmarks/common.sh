# Shared by the comparison scripts; sourced with $here set to the repository.
# Usage: . Benchmarks/common.sh (with $here set), then its functions:
#   largest_cif, release_benchmark, quib_benchmark_setup, time_quib, reference_options
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi

# The largest fixture as plain text, unpacked once into the temporary folder.
# The unpack goes to a name of its own and is renamed into place only when
# whole, and a file there is taken only when its size is the plain size the
# packed file records, so a failed or interrupted unpack is never reused.
# Fails, saying why, when the shared fixtures are not beside the clone.
largest_cif() {
    local packed="$here/../shared/fixtures/mmcif/6zu5.cif.gz" file="${TMPDIR:-/tmp}/quib-bench-6zu5.cif" part plain
    if [ ! -f "$packed" ]; then
        echo "no fixture $packed: the shared fixtures are not beside the clone" >&2
        return 1
    fi
    plain=$(gzip -l -- "$packed" | awk 'NR == 2 { print $2 }')
    if [ ! -f "$file" ] || [ "$(stat -c %s -- "$file")" != "$plain" ]; then
        part=$(mktemp "$file.XXXXXX") || return 1
        if ! gzip -dc -- "$packed" >"$part"; then
            rm -f -- "$part"
            echo "could not unpack $packed" >&2
            return 1
        fi
        chmod a+r -- "$part"
        mv -f -- "$part" "$file"
    fi
    echo "$file"
}

# The benchmark program TARGET in BUILD, configured and built in release
# form when the build directory was not named (EXPLICIT empty) and lacks it.
release_benchmark() { # build target explicit
    if [ ! -x "$1/$2" ] && [ -z "$3" ]; then
        cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIB_TESTS=OFF >/dev/null
        cmake --build "$1" --target "$2" >/dev/null
    fi
    if [ ! -x "$1/$2" ]; then
        echo "no $1/$2: build it with -DCMAKE_BUILD_TYPE=Release first" >&2
        exit 2
    fi
    echo "$1/$2"
}

# Sets $quib (the release program, or BUILD's when named) and $work (a
# temporary folder removed at exit, made the current one), with no display
# and a data folder of its own, as a batch figure runs.
quib_benchmark_setup() { # [BUILD_DIR]
    local build
    build=$(realpath -m -- "${1:-$here/build-release}")
    quib=$(release_benchmark "$build" quib "${1:-}")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    export XDG_DATA_HOME="$work/data"
    cd "$work"
}

# time_quib RUNS SCRIPT OUT: RUNS timed runs of `$quib --script SCRIPT --out
# OUT`, its output left in ./out; sets $median (s, the middle run) and $peak
# (MB, the largest resident size).
time_quib() {
    local times=() kilobytes seconds k
    peak=0
    for ((k = 0; k < $1; k++)); do
        /usr/bin/time -f '%e %M' -o time "$quib" --script "$2" --out "$3" >out 2>&1 ||
            { echo "$2: quib failed: $(tail -3 out)" >&2; exit 1; }
        read -r seconds kilobytes <time
        times+=("$seconds")
        ((kilobytes / 1024 > peak)) && peak=$((kilobytes / 1024))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$((($1 + 1) / 2))p")
}

# The options of a script that writes the tests' references: one release
# build folder and --no-timing where TIMED is "timed", and
# --write-references; sets $explicit, $timing and $refs, the folder the
# references go to: a scratch one, or with --write-references the tests' own
# Tests/fixtures/KIND. Anything else stops with the usage line.
reference_options() { # KIND timed|untimed ARGUMENTS...
    local kind=$1 timed=$2 usage
    shift 2
    usage="usage: $0 [--write-references]"
    [ "$timed" = timed ] && usage="usage: $0 [release-build-dir] [--no-timing] [--write-references]"
    explicit='' timing=yes refs="${TMPDIR:-/tmp}/quib-references/$kind"
    for arg; do
        case $arg in
        -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;;
        --write-references) refs="$here/Tests/fixtures/$kind" ;;
        --no-timing) [ "$timed" = timed ] || { echo "$usage" >&2; exit 2; }; timing=no ;;
        -*) echo "$usage" >&2; exit 2 ;;
        *) [ "$timed" = timed ] || { echo "$usage" >&2; exit 2; }; explicit=$arg ;;
        esac
    done
}
