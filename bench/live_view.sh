#!/usr/bin/env bash
# Measures what watching a busy server costs: the live dashboard and the sampler under it.
#
#   bench/live_view.sh [-n SESSIONS] [-t SECONDS] [-r REFRESHES] [--no-view] BUILD_DIR
#
# Starts a throwaway PostgreSQL 15 server (initdb and pg_ctl in a temporary directory, listening
# only on a unix socket there, with pg_stat_statements loaded, planning tracked and
# track_io_timing off), and opens SESSIONS client sessions (default 200) through
# BUILD_DIR/bench/monitor_bench: two roles, one tenth running a long pg_sleep, one tenth idle in a
# transaction, one waiting for a row lock that another holds, the rest idle. Then:
#
# 1. The sampler alone (monitor_bench sample): client CPU per snapshot, round trip, statements
#    per snapshot, and server execution time per snapshot from pg_stat_statements (reset before,
#    filtered to the watching role), for the row form the program uses and, for comparison, the
#    same sample as one row of JSON, and one bare read of pg_stat_get_activity(NULL) as the
#    yardstick.
#    Then each tab of the live view (sessions, disk, locks, activity, replication) for REFRESHES
#    refreshes (default 200) through the view's own sampler (monitor_bench tabs): statements per
#    refresh and server time per refresh, each statement's share, and the floor, one bare read of
#    pg_stat_get_activity(NULL) run after each of the sessions tab's refreshes, with the ratio of
#    the sessions statement to it. Server time is planning plus execution as pg_stat_statements
#    counts it for the watching role's top-level statements: time spent on the server, not the
#    round trip.
# 2. Unless --no-view: `DASHBOARD=live quillmoor load` (BUILD_DIR/quillmoor) under a pseudo-
#    terminal of 80x24 with a throwaway HOME holding one profile for that server, chosen with
#    Enter, at the default 2 s refresh for SECONDS (default 60): client CPU as a percentage of
#    one core (utime+stime from /proc/PID/stat), peak RSS (VmHWM), statements and server time
#    (planning and execution) per refresh (pg_stat_statements, watching role only), and terminal
#    bytes per refresh once every session is idle (nothing left that changes but the sample's own
#    clock).
#
# Needs root (the server runs as the postgres user through runuser) or the postgres user itself,
# python3, and the PostgreSQL 15 server programs.
set -euo pipefail

usage() {
  echo "usage: $0 [-n SESSIONS] [-t SECONDS] [-r REFRESHES] [--no-view] BUILD_DIR" >&2
  exit 2
}

sessions=200
seconds=60
tabRefreshes=200
view=1
build=""
while [ $# -gt 0 ]; do
  case $1 in
    -n) [ $# -ge 2 ] || usage; sessions=$2; shift 2 ;;
    -t) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    -r) [ $# -ge 2 ] || usage; tabRefreshes=$2; shift 2 ;;
    --no-view) view=0; shift ;;
    -*) usage ;;
    *) [ -z "$build" ] || usage; build=$1; shift ;;
  esac
done
[ -n "$build" ] || usage
[[ $sessions =~ ^[1-9][0-9]*$ && $sessions -ge 2 ]] || usage
[[ $tabRefreshes =~ ^[1-9][0-9]*$ ]] || usage
[[ $seconds =~ ^[1-9][0-9]*$ && $seconds -ge 10 ]] || { echo "$0: at least 10 seconds" >&2; exit 2; }
build=$(realpath "$build")
bench=$build/bench/monitor_bench
binary=$build/quillmoor
[ -x "$bench" ] || { echo "$0: $bench is missing (build the monitor_bench target)" >&2; exit 2; }
if [ "$view" -eq 1 ] && [ ! -x "$binary" ]; then
  echo "$0: $binary is missing" >&2
  exit 2
fi
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/initdb" ] || { echo "$0: no PostgreSQL 15 server programs in $pgbin" >&2; exit 2; }
command -v python3 >/dev/null || { echo "$0: python3 is needed" >&2; exit 2; }

export LC_ALL=C
. "$(dirname "$0")/view_probe.sh"

work=$(mktemp -d /tmp/qm-live.XXXXXX)
data=$work/data
sock=$work/sock
holderPid=""
holderFeed=""
cleanup() {
  if [ -n "$holderFeed" ]; then exec {holderFeed}>&- || true; fi
  if [ -n "$holderPid" ]; then wait "$holderPid" 2>/dev/null || true; fi
  if [ -f "$data/postmaster.pid" ]; then as_server_user "$pgbin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT

# --- the server ------------------------------------------------------------------------------
chmod 755 "$work"
mkdir "$sock"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$work" "$sock"; fi
as_server_user "$pgbin/initdb" -D "$data" -U postgres -A trust --no-sync --encoding=UTF8 --locale=C \
  >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }
# No TCP at all: the port only names the socket file, which the profile's host reaches as 5432.
cat >>"$data/postgresql.conf" <<CONF
listen_addresses = ''
port = 5432
unix_socket_directories = '$sock'
max_connections = $((sessions + 50))
shared_preload_libraries = 'pg_stat_statements'
pg_stat_statements.track = all
pg_stat_statements.track_planning = on
track_io_timing = off
fsync = off
synchronous_commit = off
CONF
cat >"$data/pg_hba.conf" <<HBA
local all postgres trust
local all qm_view scram-sha-256
local all all trust
HBA
as_server_user "$pgbin/pg_ctl" -D "$data" -l "$work/server.log" -w -t 60 start >"$work/pg_ctl.log" 2>&1 ||
  { cat "$work/pg_ctl.log" "$work/server.log" >&2; exit 1; }

psqlAdmin() { "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -U postgres "$@"; }
psqlAdmin -d postgres <<'SQL' >/dev/null
create role qm_view login password 'view-pw' in role pg_monitor;
create role qm_load_a login;
create role qm_load_b login;
create database qm_bench;
SQL
psqlAdmin -d qm_bench <<'SQL' >/dev/null
create extension pg_stat_statements;
grant execute on function pg_stat_statements_reset to qm_view;
grant create on schema public to qm_load_a, qm_load_b;
create table qm_bench_lock (id int primary key);
insert into qm_bench_lock values (1);
grant select, insert, update on qm_bench_lock to qm_load_a, qm_load_b;
SQL

# --- the sessions ----------------------------------------------------------------------------
mkfifo "$work/holder.in"
"$bench" hold "$sessions" \
  "host=$sock port=5432 dbname=qm_bench user=qm_load_a application_name=qm_bench_load" \
  "host=$sock port=5432 dbname=qm_bench user=qm_load_b application_name=qm_bench_load" \
  <"$work/holder.in" >"$work/holder.out" 2>&1 &
holderPid=$!
exec {holderFeed}>"$work/holder.in"
for ((i = 0; i < 1200; i++)); do
  grep -q '^ready' "$work/holder.out" 2>/dev/null && break
  kill -0 "$holderPid" 2>/dev/null || { cat "$work/holder.out" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$work/holder.out" || { echo "$0: the sessions did not open" >&2; exit 1; }

# What the server shows of them, as the watching role sees it.
statesLine=$(psqlAdmin -d qm_bench -At -c "select string_agg(s || '=' || n, ' ' order by s) from (
  select coalesce(case when wait_event_type = 'Lock' then 'waiting on lock' else state end, '?') s, count(*) n
  from pg_stat_activity where application_name = 'qm_bench_load' group by 1) x")
echo "server: PostgreSQL $(psqlAdmin -d qm_bench -At -c 'show server_version'), $sessions sessions: $statesLine"

resetStatements() { psqlAdmin -d qm_bench -At -c "select pg_stat_statements_reset()" >/dev/null; }
# Prints "calls select_calls exec_ms plan_ms" of the watching role since the last reset.
readStatements() {
  psqlAdmin -d qm_bench -At -F ' ' -c "select coalesce(sum(calls), 0),
      coalesce(sum(calls) filter (where query not like '%set_config(%'), 0),
      round(coalesce(sum(total_exec_time), 0)::numeric, 3),
      round(coalesce(sum(total_plan_time), 0)::numeric, 3)
    from pg_stat_statements where userid = 'qm_view'::regrole"
}

# --- 1. the sampler alone --------------------------------------------------------------------
viewConninfo="host=$sock port=5432 dbname=qm_bench user=qm_view password=view-pw application_name=qm_bench_sampler"
for form in rows json; do
  flags=(--count 30 --interval-ms 100 --server-stats)
  [ "$form" = json ] && flags+=(--json)
  echo "sampler, $form form, sessions only:"
  "$bench" sample "$viewConninfo" "${flags[@]}" | sed 's/^/  /'
done
echo "for comparison, one bare read of pg_stat_get_activity(NULL) per snapshot:"
"$bench" sample "$viewConninfo" --count 30 --interval-ms 100 --bare --server-stats | sed 's/^/  /'
echo "sampler with the disk figures on every snapshot:"
"$bench" sample "$viewConninfo" --count 10 --interval-ms 100 --disk-every 1 --server-stats | sed 's/^/  /'
echo "each tab through the live view's sampler; server time is planning + execution of the watching"
echo "role's top-level statements in pg_stat_statements (not the round trip):"
"$bench" tabs "$sock" qm_bench qm_view view-pw "host=$sock port=5432 dbname=qm_bench user=postgres" \
  --count "$tabRefreshes" | sed 's/^/  /'

[ "$view" -eq 1 ] || exit 0

# --- 2. the live view ------------------------------------------------------------------------
home=$work/home
hosts=$(makeViewHome "$home")
python3 - "$hosts/bench" "$sock" <<'EOF'
import json, os, sys
path, sock = sys.argv[1], sys.argv[2]
with open(path, "w") as f:
    json.dump({"secret": "view-pw", "hostname": sock, "databaseName": "qm_bench", "username": "qm_view"}, f)
os.chmod(path, 0o600)
EOF

# Every session idle, so that nothing on the screen changes but the view's own clock.
quietSessions() {
  echo quiet >"$work/holder.in"
  for ((i = 0; i < 600; i++)); do
    grep -q '^quiet' "$work/holder.out" && return 0
    sleep 0.1
  done
  echo "$0: the sessions did not go idle" >&2
  return 1
}
export pgbin sock work
export -f psqlAdmin resetStatements readStatements quietSessions
viewPython "$binary" "$home" "$seconds" "$work" <<'EOF' || exit 1
binary, home, seconds, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
interval = 2.0
env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "DASHBOARD": "live"}
open_view(binary, env)

def statements():
    out = subprocess.run(["bash", "-c", "readStatements"], capture_output=True, text=True)
    return out.stdout.split()

def gone(where):
    print(f"live view: it ended {where}; no figures (is the live dashboard in this build?)")
    sys.exit(0)

_, alive = pump(10, until=b"choose")
if not alive:
    gone("before the chooser showed")
os.write(fd, b"\r")
_, alive = pump(3)  # the view opens and takes its first samples
if not alive:
    gone("right after the profile was chosen")

tick = os.sysconf("SC_CLK_TCK")
subprocess.run(["bash", "-c", "resetStatements"], check=True)
t0, c0 = time.monotonic(), cpu_ticks()
_, alive = pump(seconds)
if not alive:
    gone(f"during the {seconds} s run")
t1, c1 = time.monotonic(), cpu_ticks()
calls, selects, exec_ms, plan_ms = statements()
refreshes = (t1 - t0) / interval

# Every session idle: what changes now is only the view's own sample clock.
subprocess.run(["bash", "-c", "quietSessions"], check=True)
pump(3 * interval)
quiet_seconds = 10 * interval
quiet, alive = pump(quiet_seconds)
status = f"/proc/{pid}/status"
hwm = kib(status, {"VmHWM"})
# Resident memory splits into the process's own pages and the pages of the files it maps (its
# program and the shared libraries, mostly those the PostgreSQL client library brings along),
# which every process mapping the same libraries shares.
anon, mapped = kib(status, {"RssAnon"}), kib(status, {"RssFile"})
exit_status = close_view()

print(f"live view, {seconds} s at {interval:.0f} s refresh, 80x24:")
print(f"  client CPU: {100.0 * (c1 - c0) / tick / (t1 - t0):.3f} % of one core")
print(f"  peak RSS (VmHWM): {hwm} KiB; at the end {anon} KiB private (RssAnon) + {mapped} KiB "
      f"mapped from files (RssFile)")
print(f"  statements per refresh: {int(calls) / refreshes:.2f} ({int(selects) / refreshes:.2f} samples, "
      f"{(int(calls) - int(selects)) / refreshes:.2f} setting the time-out)")
print(f"  server time per refresh: {(float(exec_ms) + float(plan_ms)) / refreshes:.3f} ms (planning "
      f"{float(plan_ms) / refreshes:.3f} + execution {float(exec_ms) / refreshes:.3f})")
print(f"  terminal bytes per unchanged refresh: {len(quiet) / (quiet_seconds / interval):.0f}")
print(f"  exit status of load: {exit_status}")
EOF
