# Sourced by scripts/build, test, run, bench and package: the number of parallel jobs, and a
# private runtime folder for the runs with no display.

# jobs_option "$@": reads -j N, -jN, --jobs N or --jobs=N anywhere on the command line, else
# CCDVIEW_JOBS, else the number of processors; sets jobs, exports CCDVIEW_JOBS (the scripts each
# one starts use the same number), and leaves the other arguments in rest.
jobs_option() {
    jobs=${CCDVIEW_JOBS:-}
    rest=()
    while (($#)); do
        case $1 in
        -j | --jobs) jobs=${2:-}; shift; (($#)) && shift ;;
        -j*) jobs=${1#-j}; shift ;;
        --jobs=*) jobs=${1#--jobs=}; shift ;;
        *) rest+=("$1"); shift ;;
        esac
    done
    jobs=${jobs:-$(nproc)}
    if ! [[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
        echo "scripts/${0##*/}: the number of jobs (-j or CCDVIEW_JOBS) must be a positive number, not '${jobs:0:20}'" >&2
        exit 2
    fi
    export CCDVIEW_JOBS=$jobs
}

# private_runtime_dir: with no display to run on, Qt and the tests get a runtime folder of their own
# (mode 0700, removed when the script exits) instead of none, of which Qt warns, or the one of a
# session they do not belong to. The caller's EXIT trap, if any, must call remove_runtime_dir.
private_runtime_dir() {
    [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] || [[ -z "${XDG_RUNTIME_DIR:-}" ]] || return 0
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ccdview-runtime.XXXXXX")
    export XDG_RUNTIME_DIR
    private_runtime=$XDG_RUNTIME_DIR
    trap remove_runtime_dir EXIT
}
remove_runtime_dir() {
    if [[ -n "${private_runtime:-}" ]]; then rm -rf "$private_runtime"; fi
}
