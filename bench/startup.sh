#!/usr/bin/env bash
# Measures what starting quillmoor costs: wall time against /bin/true, and peak memory.
#
#   bench/startup.sh BINARY [RUNS]
#
# Wall time: RUNS rounds (default 200); each round runs /bin/true, `BINARY help` and
# `BINARY --help` once, in an order that rotates from round to round so that no command always
# follows the same one. Times come from bash's $EPOCHREALTIME around each run, so every sample
# carries the same fork and exec cost of the shell, and /bin/true shows what that cost is.
# Peak memory: the maximum resident set size that /usr/bin/time (package `time`) reports for
# `BINARY --help`, `BINARY help` and `BINARY load` with standard output redirected (the menu
# cannot run there, so load ends at once with status 1); the median of several runs, in KiB.
# Every run uses a throwaway HOME whose workspace is made before measuring begins, and reads
# standard input from /dev/null, so no terminal is touched.
set -euo pipefail

usage() {
  echo "usage: $0 BINARY [RUNS]" >&2
  exit 2
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
binary=$1
runs=${2:-200}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
if [ ! -x "$binary" ] || [ -d "$binary" ]; then
  echo "$0: $binary is not an executable file" >&2
  exit 2
fi
binary=$(realpath "$binary")
for tool in python3 /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is needed (Debian packages python3, time)" >&2
    exit 2
  fi
done

export LC_ALL=C # $EPOCHREALTIME must use "." as its decimal point
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# Only HOME, PATH and TERM reach the program, so the figures do not depend on the settings or
# the PostgreSQL variables of whoever runs this.
benchEnv=(HOME="$work/home" PATH=/usr/bin:/bin TERM="${TERM:-xterm-256color}" LC_ALL=C)
mkdir "$work/home"

# Runs the program in the bench environment; standard output and error go where the caller says.
run() {
  env -i "${benchEnv[@]}" "$@" </dev/null
}

# The first `help` makes the workspace, so that every measured `help` finds it present. Figures
# for a command that fails would measure nothing useful, so both timed commands must succeed.
for args in help --help; do
  status=0
  run "$binary" "$args" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$0: '$binary $args' ended with status $status" >&2
    exit 1
  fi
done
if [ ! -f "$work/home/.quillmoor/config/config.toml" ]; then
  echo "$0: '$binary help' did not set up the workspace in $work/home" >&2
  exit 1
fi

# One run of command number $1 of the timed list; the same dispatch costs every command alike.
timedCommand() {
  case $1 in
    0) /bin/true ;;
    1) "$binary" help ;;
    2) "$binary" --help ;;
  esac
}
names=("/bin/true" "quillmoor help" "quillmoor --help")

# Prints one line "index microseconds" per timed run.
timeLoop() {
  local round k idx t0 t1
  # A few unrecorded rounds first, so that the page cache and the loader cache are warm.
  for ((round = 0; round < 5; round++)); do
    for idx in 0 1 2; do timedCommand "$idx" >/dev/null 2>&1 || true; done
  done
  for ((round = 0; round < runs; round++)); do
    for k in 0 1 2; do
      idx=$(((round + k) % 3))
      t0=$EPOCHREALTIME
      timedCommand "$idx" >/dev/null 2>&1 || true
      t1=$EPOCHREALTIME
      echo "$idx $((${t1/./} - ${t0/./}))"
    done
  done
}

# The loop runs in a fresh shell that has only the bench environment, so the timed commands
# start straight from it, with no wrapper inside the timing.
env -i "${benchEnv[@]}" binary="$binary" runs="$runs" bash --noprofile --norc -c \
  "$(declare -f timedCommand timeLoop); timeLoop" </dev/null >"$work/times"

# One run of command number $1 of the memory list under /usr/bin/time; prints its exit status.
memCommand() {
  local status=0
  case $1 in
    0) run /usr/bin/time -f %M -o "$work/one" /bin/true ;;
    1) run /usr/bin/time -f %M -o "$work/one" "$binary" --help ;;
    2) run /usr/bin/time -f %M -o "$work/one" "$binary" help ;;
    3) run /usr/bin/time -f %M -o "$work/one" "$binary" load ;;
  esac >"$work/out" 2>/dev/null || status=$?
  echo "$status"
}
memNames=("/bin/true" "quillmoor --help" "quillmoor help" "quillmoor load >file")
memRuns=5
: >"$work/rss"
loadStatuses=""
for ((i = 0; i < memRuns; i++)); do
  for idx in 0 1 2 3; do
    status=$(memCommand "$idx")
    [ "$idx" -eq 3 ] && loadStatuses="$loadStatuses $status"
    # When the command fails, time puts a status line first: the figure is the last line.
    echo "$idx $(tail -n 1 "$work/one")" >>"$work/rss"
  done
done

libraries=$(ldd "$binary" | grep -c '=>' || true)
# The loader's own account of one start: cycles spent loading objects and relocating.
loaderStats=$(run env LD_DEBUG=statistics "$binary" --help 2>&1 >/dev/null |
  sed -n 's/^ *[0-9]*:[[:space:]]*//p' | grep -E 'total startup time|time needed|^number of relocations' || true)

python3 - "$work/times" "$work/rss" "$runs" "$memRuns" "${names[@]}" -- "${memNames[@]}" <<'EOF'
import signal, statistics, sys

signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet when the report is piped into head

timesPath, rssPath, runs, memRuns = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rest = sys.argv[5:]
cut = rest.index("--")
names, memNames = rest[:cut], rest[cut + 1:]

def columns(path, count):
    samples = [[] for _ in range(count)]
    with open(path) as f:
        for line in f:
            idx, value = line.split()
            samples[int(idx)].append(int(value))
    return samples

times = columns(timesPath, len(names))
base = statistics.median(times[0])
print(f"wall time: {runs} interleaved runs of each, median (and 10th..90th percentile), in ms")
for name, samples in zip(names, times):
    med = statistics.median(samples)
    deciles = statistics.quantiles(samples, n=10) if len(samples) > 1 else [med] * 9
    print(f"  {name:<20} {med / 1000:8.3f}  ({deciles[0] / 1000:.3f}..{deciles[-1] / 1000:.3f})"
          f"  {med / base:6.2f} x /bin/true  +{(med - base) / 1000:.3f} ms")

rss = columns(rssPath, len(memNames))
print(f"peak memory (max RSS): median of {memRuns} runs, in KiB")
for name, samples in zip(memNames, rss):
    print(f"  {name:<20} {int(statistics.median(samples)):8d}")
EOF
echo "  (exit statuses of quillmoor load >file:$loadStatuses)"
echo "shared libraries loaded (ldd): $libraries"
if [ -n "$loaderStats" ]; then
  echo "dynamic loader, one run of --help (LD_DEBUG=statistics):"
  mapfile -t loaderLines <<<"$loaderStats"
  printf '  %s\n' "${loaderLines[@]}"
fi
