# Starts OpenSSH's sshd on 127.0.0.1 (a free port, a temporary host key, password
# authentication and TCP forwarding) for the SSH tunnel tests. Sourced (POSIX sh) by
# tests/harness/up.sh; sl2_sshd_down stops it and removes its files.
#
# Exports:
#   SL2_TEST_SSH_HOST, SL2_TEST_SSH_PORT, SL2_TEST_SSH_USER, SL2_TEST_SSH_PASSWORD
#   SL2_TEST_SSH_HOSTKEY   the server's public host key file (tests compare fingerprints)
# A test user with a random password (one for every harness of this user) is created; that needs root, or password-less
# sudo when the tests run as another user. Without either nothing is exported and the
# SSH tests skip (or, where the harness is required, the run fails).

sl2_sshd_log() { echo "sshd harness: $*" >&2; }

sl2_sshd_up() {
  _sshd=$(command -v sshd 2>/dev/null || true)
  [ -n "$_sshd" ] || [ ! -x /usr/sbin/sshd ] || _sshd=/usr/sbin/sshd
  [ -n "$_sshd" ] || { sl2_sshd_log "no sshd found"; return 1; }
  SL2_SSHD_SUDO=
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      SL2_SSHD_SUDO="sudo -n"
    else
      sl2_sshd_log "not root and no password-less sudo: cannot create the test user"; return 1
    fi
  fi
  SL2_SSHD_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sl2-sshd.XXXXXX") || return 1
  export SL2_SSHD_DIR
  chmod 700 "$SL2_SSHD_DIR"
  ssh-keygen -q -t ed25519 -N '' -f "$SL2_SSHD_DIR/host_ed25519" >/dev/null || return 1
  _user=sl2ssh
  if ! id "$_user" >/dev/null 2>&1; then
    $SL2_SSHD_SUDO useradd -m -s /bin/sh "$_user" >/dev/null 2>&1 || { sl2_sshd_log "useradd failed"; return 1; }
  fi
  # The account is shared by every harness on the machine: all of them use one
  # random password, kept in a file only this user reads, so that a harness
  # started beside a running one does not change the password under its tests.
  _pwfile="${TMPDIR:-/tmp}/sl2-sshd-password-$(id -u)"
  _pw=$( (
    umask 077
    flock 9
    if [ ! -s "$_pwfile" ]; then head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$_pwfile"; fi
    cat "$_pwfile"
  ) 9>>"$_pwfile.lock") || { sl2_sshd_log "no password file"; return 1; }
  echo "$_user:$_pw" | $SL2_SSHD_SUDO chpasswd || { sl2_sshd_log "chpasswd failed"; return 1; }
  # Privilege separation needs its empty folder.
  $SL2_SSHD_SUDO mkdir -p /run/sshd && $SL2_SSHD_SUDO chmod 755 /run/sshd
  _try=0
  while :; do
    _port=$(/usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()') || return 1
    cat >"$SL2_SSHD_DIR/sshd_config" <<CONF
Port $_port
ListenAddress 127.0.0.1
HostKey $SL2_SSHD_DIR/host_ed25519
PidFile $SL2_SSHD_DIR/sshd.pid
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
UsePAM no
PermitRootLogin no
AllowUsers $_user
AllowTcpForwarding yes
GatewayPorts no
X11Forwarding no
StrictModes no
MaxStartups 50:30:100
LogLevel ERROR
CONF
    if $SL2_SSHD_SUDO "$_sshd" -f "$SL2_SSHD_DIR/sshd_config" -E "$SL2_SSHD_DIR/sshd.log"; then
      # sshd forks into the background; wait until it listens.
      _n=0
      while [ ! -s "$SL2_SSHD_DIR/sshd.pid" ] && [ "$_n" -lt 50 ]; do sleep 0.1; _n=$((_n + 1)); done
      [ -s "$SL2_SSHD_DIR/sshd.pid" ] && break
    fi
    _try=$((_try + 1))
    if [ "$_try" -ge 3 ]; then
      sl2_sshd_log "sshd did not start:"; cat "$SL2_SSHD_DIR/sshd.log" >&2; return 1
    fi
  done
  export SL2_TEST_SSH_HOST=127.0.0.1
  export SL2_TEST_SSH_PORT="$_port"
  export SL2_TEST_SSH_USER="$_user"
  export SL2_TEST_SSH_PASSWORD="$_pw"
  export SL2_TEST_SSH_HOSTKEY="$SL2_SSHD_DIR/host_ed25519.pub"
  return 0
}

sl2_sshd_down() {
  if [ -n "${SL2_SSHD_DIR:-}" ] && [ -d "$SL2_SSHD_DIR" ]; then
    if [ -s "$SL2_SSHD_DIR/sshd.pid" ]; then
      ${SL2_SSHD_SUDO:-} kill "$(cat "$SL2_SSHD_DIR/sshd.pid")" 2>/dev/null || true
    fi
    rm -rf "$SL2_SSHD_DIR"
  fi
  unset SL2_SSHD_DIR SL2_SSHD_SUDO SL2_TEST_SSH_HOST SL2_TEST_SSH_PORT SL2_TEST_SSH_USER SL2_TEST_SSH_PASSWORD \
        SL2_TEST_SSH_HOSTKEY
}

if ! sl2_sshd_up; then
  if command -v sl2_harness_required >/dev/null 2>&1 && sl2_harness_required; then
    sl2_sshd_log "ERROR: sshd did not start; the SSH tunnel tests cannot run"
  else
    sl2_sshd_log "SSH tunnel tests will be skipped"
  fi
  SL2_HARNESS_FAILED=1
  sl2_sshd_down
fi
