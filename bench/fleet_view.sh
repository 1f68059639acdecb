#!/usr/bin/env bash
# Measures what watching a fleet costs: the fleet view over many profiles, a few of them dead.
#
#   bench/fleet_view.sh [-n PROFILES] [-t SECONDS] BUILD_DIR
#
# Runs in a private network namespace of its own (it re-runs itself under `unshare -n`), so that
# its servers can each listen on a loopback address of their own at port 5432: three throwaway
# PostgreSQL 15 servers on 127.0.0.2, .3 and .4 (pg_stat_statements loaded, three roles and two
# databases each), a fourth on 127.0.0.5 frozen with SIGSTOP once it runs, a listener on
# 127.0.0.6 that accepts and never speaks, and nothing on 127.0.0.7. PROFILES profiles (default
# 100): three aimed at the dead ones, the rest spread over the live servers, their roles and
# databases. Then `DASHBOARD=fleet quillmoor load` (BUILD_DIR/quillmoor) under an 80x24
# pseudo-terminal at its 5 s refresh for SECONDS (default 60): client CPU as a percentage of one
# core, the view's unique set size (private pages, /proc/PID/smaps_rollup) and peak RSS, and per
# live server the samples per profile per refresh and the server time per sample
# (pg_stat_statements), and the log's down lines.
#
# Needs root (the namespace, and the servers run as the postgres user), python3 and the
# PostgreSQL 15 server programs.
set -euo pipefail

usage() {
  echo "usage: $0 [-n PROFILES] [-t SECONDS] BUILD_DIR" >&2
  exit 2
}
if [ -z "${QM_FLEET_BENCH_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$0: needs root for its network namespace" >&2; exit 2; }
  exec env QM_FLEET_BENCH_NS=1 unshare -n -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

profiles=100
seconds=60
build=""
while [ $# -gt 0 ]; do
  case $1 in
    -n) [ $# -ge 2 ] || usage; profiles=$2; shift 2 ;;
    -t) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    -*) usage ;;
    *) [ -z "$build" ] || usage; build=$1; shift ;;
  esac
done
[ -n "$build" ] || usage
[[ $profiles =~ ^[1-9][0-9]*$ && $profiles -ge 6 ]] || usage
[[ $seconds =~ ^[1-9][0-9]*$ && $seconds -ge 15 ]] || { echo "$0: at least 15 seconds" >&2; exit 2; }
binary=$(realpath "$build")/quillmoor
[ -x "$binary" ] || { echo "$0: $binary is missing" >&2; exit 2; }
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/initdb" ] || { echo "$0: no PostgreSQL 15 server programs in $pgbin" >&2; exit 2; }
export LC_ALL=C
. "$(dirname "$0")/view_probe.sh"

work=$(mktemp -d /tmp/qm-fleet.XXXXXX)
chmod 755 "$work"
chown postgres: "$work"
listenerPid=""
cleanup() {
  if [ -n "$listenerPid" ]; then kill "$listenerPid" 2>/dev/null || true; fi
  for n in 2 3 4 5; do
    local data=$work/s$n/data
    if [ -f "$data/postmaster.pid" ]; then
      local pm
      pm=$(head -n 1 "$data/postmaster.pid")
      kill -CONT "$pm" $(ps -o pid= --ppid "$pm") 2>/dev/null || true
      as_server_user "$pgbin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf -- "$work"
}
trap cleanup EXIT

startServer() {
  local n=$1 dir=$work/s$1
  mkdir -p "$dir/sock"
  chown -R postgres: "$dir"
  as_server_user "$pgbin/initdb" -D "$dir/data" -U postgres -A trust --no-sync --encoding=UTF8 --locale=C \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.$n'
port = 5432
unix_socket_directories = '$dir/sock'
max_connections = $((profiles / 3 + 50))
shared_preload_libraries = 'pg_stat_statements'
pg_stat_statements.track = all
fsync = off
synchronous_commit = off
CONF
  cat >"$dir/data/pg_hba.conf" <<HBA
local all all trust
host  all all 127.0.0.0/8 scram-sha-256
HBA
  as_server_user "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >"$dir/pg_ctl.log" 2>&1 ||
    { cat "$dir/pg_ctl.log" "$dir/server.log" >&2; exit 1; }
  "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/sock" -U postgres -d postgres >/dev/null <<'SQL'
create role qm_f1 login password 'f-pw' in role pg_monitor;
create role qm_f2 login password 'f-pw' in role pg_monitor;
create role qm_f3 login password 'f-pw';
create database qm_fa;
create database qm_fb;
create extension pg_stat_statements;
SQL
}
for n in 2 3 4 5; do startServer "$n"; done
# Frozen: the postmaster and every process it started stop where they are.
pm5=$(head -n 1 "$work/s5/data/postmaster.pid")
kill -STOP "$pm5" $(ps -o pid= --ppid "$pm5")
python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.6", 5432)); s.listen(64)
while True: time.sleep(3600)' &
listenerPid=$!

home=$work/home
hosts=$(makeViewHome "$home")
python3 - "$hosts" "$profiles" <<'PY'
import json, os, sys
hosts, n = sys.argv[1], int(sys.argv[2])
def write(name, host, user, db):
    path = os.path.join(hosts, name)
    with open(path, "w") as f:
        json.dump({"secret": "f-pw", "hostname": host, "databaseName": db, "username": user}, f)
    os.chmod(path, 0o600)
write("dead-frozen", "127.0.0.5", "qm_f1", "postgres")
write("dead-silent", "127.0.0.6", "qm_f1", "postgres")
write("dead-refused", "127.0.0.7", "qm_f1", "postgres")
for i in range(n - 3):
    write(f"live-{i:04d}", f"127.0.0.{2 + i % 3}", f"qm_f{1 + (i // 3) % 3}", ["postgres", "qm_fa", "qm_fb"][(i // 9) % 3])
PY

resetStatements() {
  for n in 2 3 4; do
    "$pgbin/psql" -X -q -At -h "$work/s$n/sock" -U postgres -d postgres -c "select pg_stat_statements_reset()" >/dev/null
  done
}
# Per live server: "server calls_of_the_sample exec_ms_of_the_sample calls_of_the_setting"
readStatements() {
  for n in 2 3 4; do
    echo "127.0.0.$n $("$pgbin/psql" -X -q -At -F ' ' -h "$work/s$n/sock" -U postgres -d postgres -c "
      select coalesce(sum(calls) filter (where query like '%pg_stat_get_activity%'), 0),
             round(coalesce(sum(total_exec_time) filter (where query like '%pg_stat_get_activity%'), 0)::numeric, 3),
             coalesce(sum(calls) filter (where query like '%set_config(%' and query not like '%pg_stat_get_activity%'), 0)
      from pg_stat_statements where userid <> 'postgres'::regrole")"
  done
}
export pgbin work
export -f resetStatements readStatements
viewPython "$binary" "$home" "$seconds" "$profiles" <<'PY'
binary, home, seconds, profiles = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
interval = 5.0
env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "DASHBOARD": "fleet"}
open_view(binary, env)

_, alive = pump(15, until=b"servers:")
if not alive:
    print("fleet view: it ended before it showed"); sys.exit(1)
pump(2 * interval)  # past the first samples and the dead servers' first time-outs
tick = os.sysconf("SC_CLK_TCK")
subprocess.run(["bash", "-c", "resetStatements"], check=True)
t0, c0 = time.monotonic(), cpu_ticks()
_, alive = pump(seconds)
if not alive:
    print("fleet view: it ended during the run"); sys.exit(1)
t1, c1 = time.monotonic(), cpu_ticks()
stats = subprocess.run(["bash", "-c", "readStatements"], capture_output=True, text=True, check=True).stdout
uss = kib(f"/proc/{pid}/smaps_rollup", {"Private_Clean", "Private_Dirty"})
hwm = kib(f"/proc/{pid}/status", {"VmHWM"})
# A key's answer: the time from sending a key to the redrawn screen's first bytes.
lat = []
for key in [b"j", b"k"] * 10:
    pump(0.05)
    start = time.monotonic()
    os.write(fd, key)
    out, _ = pump(1.0, until=b"\x1b")
    lat.append((time.monotonic() - start) * 1000)
exit_status = close_view()
refreshes = (t1 - t0) / interval
live = profiles - 3
print(f"fleet view, {profiles} profiles ({live} live over 3 servers, frozen, silent, refused), "
      f"{seconds} s at {interval:.0f} s refresh, 80x24:")
print(f"  client CPU: {100.0 * (c1 - c0) / tick / (t1 - t0):.3f} % of one core")
print(f"  unique set size: {uss} KiB ({uss / 1024:.2f} MiB); peak RSS {hwm} KiB")
for line in stats.split("\n"):
    if not line.strip():
        continue
    host, calls, exec_ms, settings = line.split()
    n = sum(1 for i in range(live) if i % 3 == int(host.rsplit(".", 1)[1]) - 2)
    calls = int(calls)
    print(f"  {host}: {n} profiles, {calls / n / refreshes:.2f} samples per profile per refresh, "
          f"{float(exec_ms) / max(calls, 1):.3f} ms server time per sample "
          f"(+ {int(settings) / n / refreshes:.2f} setting statements in the same round trip)")
print(f"  key to redraw: median {sorted(lat)[len(lat) // 2]:.1f} ms, worst {max(lat):.1f} ms")
print(f"  exit status of load: {exit_status}")
PY
log=$home/.quillmoor/logs/log
echo "  log: $(grep -c 'fleet server down' "$log") down lines, $(grep -c 'fleet server up' "$log") up lines"
