# Sourced by the view benchmarks: the server user, a throwaway workspace, and a Python prelude that
# drives one view under a pseudo-terminal and reads its process's counters.
#
#   as_server_user CMD...      runs CMD as the postgres user (as it is, when not root)
#   makeViewHome HOME          makes the workspace under HOME through `BINARY help` ($binary) and
#                              prints its hosts directory
#   viewPython ARGS...         runs the Python program on standard input with ARGS, after the
#                              prelude: open_view(binary, env[, rows, cols]), pump(seconds[, until]),
#                              cpu_ticks(), kib(path, keys), close_view() -> exit status; `pid` and
#                              `fd` are the view's

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

makeViewHome() {
  local home=$1
  mkdir -p "$home"
  env -i HOME="$home" PATH=/usr/bin:/bin "$binary" help >/dev/null 2>&1 || true
  [ -d "$home/.quillmoor/hosts" ] || { echo "$0: '$binary help' did not make $home/.quillmoor/hosts" >&2; return 1; }
  echo "$home/.quillmoor/hosts"
}

viewPython() {
  local prelude
  prelude=$(cat <<'PY'
import fcntl, os, pty, select, struct, subprocess, sys, termios, time

pid, fd = -1, -1

def open_view(binary, env, rows=24, cols=80):
    """Starts `binary load` on a new pseudo-terminal of rows x cols."""
    global pid, fd
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(binary, [binary, "load"], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

def pump(duration, until=None):
    """Reads what the terminal gets for `duration` seconds (or until `until` shows); gives the
    bytes and whether the view is still there."""
    got = bytearray()
    end = time.monotonic() + duration
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return bytes(got), True
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return bytes(got), False
            if not chunk:
                return bytes(got), False
            got += chunk
            if until is not None and until in got:
                return bytes(got), True

def cpu_ticks():
    """The view's user and system time, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

def kib(path, keys):
    """The sum of the named KiB lines of a /proc file."""
    total = 0
    with open(path) as f:
        for line in f:
            if line.split(":")[0] in keys:
                total += int(line.split()[1])
    return total

def close_view():
    """Leaves the view with q; gives its exit status."""
    os.write(fd, b"q")
    pump(5)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)
PY
)
  python3 -c "$prelude
$(cat)" "$@"
}
