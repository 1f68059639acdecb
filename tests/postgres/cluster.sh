#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster that the database tests run against.
#   cluster.sh start FACTS   make a cluster in temporary directories, write its facts to FACTS
#   cluster.sh stop FACTS    stop the cluster FACTS describes and remove its directories
#   cluster.sh stop-server FACTS     stop only the server of that running cluster (data and facts stay)
#   cluster.sh start-server FACTS    start that server again on the same data, socket and port
#   cluster.sh restart-server FACTS  stop-server, then start-server
# Environment, for clusters of other server versions beside the usual one:
#   QM_PG_BIN     the server programs (default: Debian's PostgreSQL 15)
#   QM_PG_LISTEN  listen_addresses (default 127.0.0.1; empty: the socket alone, so that several
#                 clusters run at once)
set -euo pipefail

bin=${QM_PG_BIN:-/usr/lib/postgresql/15/bin}
# Debian's client talks to every server version the tests use; server builds may lack one.
psql=/usr/lib/postgresql/15/bin/psql
listen=${QM_PG_LISTEN-127.0.0.1}
usage="usage: cluster.sh start|stop|stop-server|start-server|restart-server FACTS"
mode=${1:?$usage}
facts=${2:?$usage}

fail() { echo "postgres cluster: $*" >&2; exit 1; }

# shellcheck source=cluster_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cluster_lib.sh"

# A running cluster is stopped and restarted with the programs that made it.
use_cluster_bin() {
    local made
    made=$(fact bin_dir)
    [[ -n $made ]] && bin=$made
    return 0
}

stop_cluster() {
    [[ -f $facts ]] || return 0
    local base data
    base=$(fact base_dir)
    data=$(fact data_dir)
    use_cluster_bin
    if [[ -n $data && -f $data/postmaster.pid ]]; then
        kill_server "$data"
    fi
    [[ -n $base && $base == /tmp/qm-pg.* ]] && rm -rf -- "$base"
    rm -f -- "$facts"
}

sql_literal() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }

# Runs the SQL on standard input as the administrator in one database; a failure tears the new
# cluster down again.
run_sql() {
    local db=$1 base=$2 data=$3
    if ! "$psql" -X -q -v ON_ERROR_STOP=1 -h "$base/sock" -U postgres -d "$db" >"$base/setup.log" 2>&1; then
        cat "$base/setup.log" >&2
        kill_server "$data"
        rm -rf -- "$base"
        fail "setting up the cluster failed"
    fi
}

start_cluster() {
    stop_cluster  # a cluster left behind by an interrupted run
    [[ -x $bin/initdb ]] || fail "no PostgreSQL server programs in $bin"
    command -v openssl >/dev/null || fail "openssl is needed for the server certificate"

    local base data sock log
    base=$(mktemp -d /tmp/qm-pg.XXXXXX)
    data=$base/data
    sock=$base/sock
    log=$base/server.log
    mkdir "$sock"
    chmod 755 "$base"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$base" "$sock"; fi

    as_server_user "$bin/initdb" -D "$data" -U postgres -A trust --no-sync --encoding=UTF8 --locale=C \
        >"$base/initdb.log" 2>&1 || { cat "$base/initdb.log" >&2; fail "initdb failed"; }

    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
        -keyout "$data/server.key" -out "$data/server.crt" >"$base/openssl.log" 2>&1 \
        || { cat "$base/openssl.log" >&2; fail "could not make the server certificate"; }
    chmod 600 "$data/server.key"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$data/server.key" "$data/server.crt"; fi

    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '$listen'
port = 5432
unix_socket_directories = '$sock'
max_connections = 100
fsync = off
synchronous_commit = off
full_page_writes = off
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
password_encryption = 'scram-sha-256'
shared_preload_libraries = 'pg_stat_statements'
CONF
    # The fixture's own rules: the administrator over the socket without a password, one role per
    # password method, everyone else by SCRAM; every rule serves TLS and plain connections alike.
    cat >"$data/pg_hba.conf" <<HBA
local all postgres trust
local replication postgres trust
local all qm_md5 md5
host  all qm_md5 127.0.0.1/32 md5
local all qm_plain password
host  all qm_plain 127.0.0.1/32 password
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA

    if ! as_server_user "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 start >"$base/pg_ctl.log" 2>&1; then
        cat "$base/pg_ctl.log" "$log" >&2 || true
        kill_server "$data"
        rm -rf -- "$base"
        fail "the server did not start (is 127.0.0.1:5432 taken by another server?)"
    fi

    local odd_password="a b'c\\d sslmode=require"
    run_sql postgres "$base" "$data" <<SQL
create role qm_scram login password 'scram-pw';
create role qm_plain login password 'plain-pw';
set password_encryption = 'md5';
create role qm_md5 login password 'md5-pw';
reset password_encryption;
create role qm_odd login password $(sql_literal "$odd_password");
create role qm_known login password 'known-pw';
create role qm_empty login password 'empty-pw';
create role qm_short login password 'on';
create role "password" login password 'other-pw';
create database qm_main;
create database qm_scram owner qm_scram;
\\c qm_main
create extension pg_stat_statements;
SQL
    # Roles whose search path puts views of known content ahead of the system catalog, so that the
    # monitoring statements see fixed rows.
    run_sql qm_main "$base" "$data" <<SQL
create schema known;
create view known.pg_stat_activity as
    select * from (values ('zed'::name), ('amy'::name), ('zed'::name), (null::name)) v(usename);
create view known.pg_stat_database as select * from (values (2), (3), (null::int)) v(numbackends);
grant usage on schema known to qm_known;
grant select on all tables in schema known to qm_known;
alter role qm_known set search_path = known, pg_catalog;

create schema empty;
create view empty.pg_stat_activity as select null::name as usename;
create view empty.pg_stat_database as select null::int as numbackends;
grant usage on schema empty to qm_empty;
grant select on all tables in schema empty to qm_empty;
alter role qm_empty set search_path = empty, pg_catalog;
SQL

    local version_num
    version_num=$("$psql" -X -A -t -h "$sock" -U postgres -d postgres -c 'show server_version_num') \
        || fail "could not read the server's version"

    local tmp=$facts.tmp
    {
        echo "server_version_num=$version_num"
        echo "base_dir=$base"
        echo "data_dir=$data"
        echo "socket_dir=$sock"
        echo "server_log=$log"
        echo "bin_dir=$bin"
        echo "tcp_host=127.0.0.1"
        echo "max_connections=100"
        echo "admin_user=postgres"
        echo "database=qm_main"
        echo "scram_user=qm_scram"
        echo "scram_password=scram-pw"
        echo "md5_user=qm_md5"
        echo "md5_password=md5-pw"
        echo "plain_user=qm_plain"
        echo "plain_password=plain-pw"
        echo "odd_user=qm_odd"
        echo "odd_password=$odd_password"
        echo "known_user=qm_known"
        echo "known_password=known-pw"
        echo "empty_user=qm_empty"
        echo "empty_password=empty-pw"
        echo "short_user=qm_short"
        echo "short_password=on"
        echo "wordy_user=password"
        echo "wordy_password=other-pw"
    } >"$tmp"
    mv "$tmp" "$facts"
    echo "postgres cluster: running in $base (socket $sock, tcp 127.0.0.1:5432)"
}

# The server alone, for tests of what clients do when it goes away and comes back.
stop_server() {
    [[ -f $facts ]] || fail "no cluster facts at $facts"
    local data
    data=$(fact data_dir)
    use_cluster_bin
    [[ -f $data/postmaster.pid ]] || return 0  # stopped already
    as_server_user "$bin/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1 \
        || fail "the server did not stop"
}

start_server() {
    [[ -f $facts ]] || fail "no cluster facts at $facts"
    local data log
    data=$(fact data_dir)
    log=$(fact server_log)
    use_cluster_bin
    [[ -f $data/postmaster.pid ]] && return 0  # running already
    as_server_user "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 start >/dev/null 2>&1 \
        || { tail -n 20 "$log" >&2 || true; fail "the server did not start again"; }
}

case $mode in
    start) start_cluster ;;
    stop-server) stop_server; echo "postgres cluster: server stopped" ;;
    start-server) start_server; echo "postgres cluster: server started" ;;
    restart-server) stop_server; start_server; echo "postgres cluster: server restarted" ;;
    stop) stop_cluster; echo "postgres cluster: stopped" ;;
    *) fail "unknown mode $mode" ;;
esac
