#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster that takes TCP connections over TLS only.
#   tls_cluster.sh start FACTS   make certificates and a cluster, write their facts to FACTS
#   tls_cluster.sh stop FACTS    stop the cluster FACTS describes and remove its directories
# The test's own CA signs a server certificate for localhost, 127.0.0.1 and ::1; the server also
# listens on 127.0.0.2, a name the certificate does not hold. A second CA signs nothing.
# The role qm_cert signs in with a client certificate the same CA signed.
# pgbouncer, in session pooling, stands in front of the server on 127.0.0.1 from port 6432 up.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
usage="usage: tls_cluster.sh start|stop FACTS"
mode=${1:?$usage}
facts=${2:?$usage}

fail() { echo "tls cluster: $*" >&2; exit 1; }

# shellcheck source=cluster_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cluster_lib.sh"

stop_pooler() {
    local pidfile=$1 pid
    [[ -f $pidfile ]] || return 0
    pid=$(cat "$pidfile" 2>/dev/null || true)
    [[ $pid =~ ^[0-9]+$ ]] && kill "$pid" 2>/dev/null || true
}

stop_cluster() {
    [[ -f $facts ]] || return 0
    local base data
    base=$(fact base_dir)
    data=$(fact data_dir)
    stop_pooler "$base/bouncer/pgbouncer.pid"
    stop_pooler "$base/strict/pgbouncer.pid"
    if [[ -n $data && -f $data/postmaster.pid ]]; then
        kill_server "$data"
    fi
    [[ -n $base && $base == /tmp/qm-pgtls.* ]] && rm -rf -- "$base"
    rm -f -- "$facts"
}

# A port nobody answers on, from 6543 up.
free_port() {
    local port
    for port in $(seq "$1" 6640); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
    done
    return 1
}

# Tears a half-made cluster down.
stop_now() {
    stop_pooler "$1/bouncer/pgbouncer.pid"
    stop_pooler "$1/strict/pgbouncer.pid"
    kill_server "$2"
    rm -rf -- "$1"
}

# Starts pgbouncer in session pooling before the server's socket ($sock, $port), signing in with
# the role's password; prints the port it listens on (from $2 up).
start_pooler() {
    local dir=$1 next=$2 ignore=$3 port attempt waited
    mkdir -p "$dir"
    printf '"qm_tls" "tls-pw"\n' >"$dir/userlist.txt"
    for attempt in 1 2 3 4 5; do
        port=$(free_port "$next") || return 1
        cat >"$dir/pgbouncer.ini" <<INI
[databases]
qm_main = host=$sock port=$server_port dbname=qm_main
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $dir/userlist.txt
pool_mode = session
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
ignore_startup_parameters = $ignore
INI
        if [[ $(id -u) -eq 0 ]]; then chown -R postgres: "$dir"; fi
        chmod 600 "$dir/userlist.txt"
        if as_server_user pgbouncer -d "$dir/pgbouncer.ini" >>"$dir/start.log" 2>&1; then
            for waited in $(seq 1 50); do
                if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
                sleep 0.1
            done
        fi
        stop_pooler "$dir/pgbouncer.pid"
        next=$((port + 2))
    done
    cat "$dir/start.log" "$dir/pgbouncer.log" >&2 2>/dev/null || true
    return 1
}

make_certificates() {
    local dir=$1 log=$2
    {
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=quillmoor test CA" -keyout "$dir/ca.key" -out "$dir/ca.crt"
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=some other CA" -keyout "$dir/other-ca.key" -out "$dir/other-ca.crt"
        openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/CN=localhost" -keyout "$dir/server.key" -out "$dir/server.csr"
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n' >"$dir/server.ext"
        openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
            -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt"
        openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/CN=qm_cert" -keyout "$dir/client.key" -out "$dir/client.csr"
        openssl x509 -req -in "$dir/client.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
            -days 2 -out "$dir/client.crt"
    } >"$log" 2>&1 || { cat "$log" >&2; return 1; }
    chmod 644 "$dir/ca.crt" "$dir/other-ca.crt" "$dir/client.crt"
    chmod 600 "$dir/client.key"
}

start_cluster() {
    stop_cluster
    [[ -x $bin/initdb ]] || fail "no PostgreSQL 15 server programs in $bin"
    command -v openssl >/dev/null || fail "openssl is needed for the certificates"

    local base data sock log certs
    base=$(mktemp -d /tmp/qm-pgtls.XXXXXX)
    data=$base/data
    sock=$base/sock
    certs=$base/certs
    log=$base/server.log
    mkdir "$sock" "$certs"
    chmod 755 "$base" "$certs"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$base" "$sock"; fi

    as_server_user "$bin/initdb" -D "$data" -U postgres -A trust --no-sync --encoding=UTF8 --locale=C \
        >"$base/initdb.log" 2>&1 || { cat "$base/initdb.log" >&2; rm -rf -- "$base"; fail "initdb failed"; }
    make_certificates "$certs" "$base/openssl.log" || { rm -rf -- "$base"; fail "could not make the certificates"; }
    cp "$certs/server.crt" "$certs/server.key" "$certs/ca.crt" "$data/"
    chmod 600 "$data/server.key"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$data/server.key" "$data/server.crt"; fi

    # TCP only over TLS: no host or hostnossl line. The socket serves the administrator and the
    # socket-directory tests.
    cat >"$data/pg_hba.conf" <<HBA
local   all postgres trust
local   all all scram-sha-256
hostssl all qm_cert 127.0.0.0/8 cert
hostssl all all 127.0.0.0/8 scram-sha-256
hostssl all all ::1/128 scram-sha-256
HBA

    local port="" attempt next=6543
    for attempt in 1 2 3 4 5; do
        port=$(free_port "$next") || fail "no free port from $next"
        cat >"$data/postgresql.auto.conf" <<CONF
listen_addresses = '127.0.0.1,127.0.0.2,::1'
port = $port
unix_socket_directories = '$sock'
max_connections = 30
fsync = off
synchronous_commit = off
full_page_writes = off
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
ssl_ca_file = 'ca.crt'
password_encryption = 'scram-sha-256'
CONF
        if as_server_user "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 start >"$base/pg_ctl.log" 2>&1; then
            break
        fi
        # Another server took the port between the look and the start: try the next one.
        kill_server "$data"
        port=""
        next=$((next + 7))
    done
    if [[ -z $port ]]; then
        cat "$base/pg_ctl.log" "$log" >&2 || true
        rm -rf -- "$base"
        fail "the server did not start"
    fi

    if ! "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d postgres \
        >"$base/setup.log" 2>&1 <<SQL; then
create role qm_tls login password 'tls-pw';
create role qm_cert login;
create database qm_main;
SQL
        cat "$base/setup.log" >&2
        kill_server "$data"
        rm -rf -- "$base"
        fail "setting up the cluster failed"
    fi

    command -v pgbouncer >/dev/null || { stop_now "$base" "$data"; fail "pgbouncer is needed for the pooler tests"; }
    # One pooler set up to drop the start-up settings it cannot pass on, one with pgbouncer's own
    # defaults, which refuses them.
    local pooler_port strict_pooler_port server_port=$port
    pooler_port=$(start_pooler "$base/bouncer" 6432 "extra_float_digits,options") \
        || { stop_now "$base" "$data"; fail "pgbouncer did not start"; }
    strict_pooler_port=$(start_pooler "$base/strict" $((pooler_port + 1)) "") \
        || { stop_now "$base" "$data"; fail "pgbouncer did not start"; }

    local tmp=$facts.tmp
    {
        echo "base_dir=$base"
        echo "data_dir=$data"
        echo "socket_dir=$sock"
        echo "port=$port"
        echo "pooler_port=$pooler_port"
        echo "strict_pooler_port=$strict_pooler_port"
        echo "ca_file=$certs/ca.crt"
        echo "certs_dir=$certs"
        echo "cert_user=qm_cert"
        echo "other_ca_file=$certs/other-ca.crt"
        echo "database=qm_main"
        echo "user=qm_tls"
        echo "password=tls-pw"
    } >"$tmp"
    mv "$tmp" "$facts"
    echo "tls cluster: running in $base (socket $sock, TLS on 127.0.0.1:$port, pgbouncer on 127.0.0.1:$pooler_port)"
}

case $mode in
    start) start_cluster ;;
    stop) stop_cluster; echo "tls cluster: stopped" ;;
    *) fail "unknown mode $mode" ;;
esac
