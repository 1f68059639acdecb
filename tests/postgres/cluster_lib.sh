# Shell functions the throwaway-cluster scripts share. Sourced; the caller sets $bin (the server
# programs) and $facts (the facts file) before calling them.

# initdb refuses to run as root; the server then runs as the postgres user.
as_server_user() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

fact() { sed -n "s/^$1=//p" "$facts" | head -n 1; }

# Stops the server of the data directory $1 at once, quietly: a throwaway cluster keeps nothing a
# clean shutdown would save, and a server that is not running is already what is wanted.
kill_server() {
    as_server_user "$bin/pg_ctl" -D "$1" -m immediate -w stop >/dev/null 2>&1 || true
}
