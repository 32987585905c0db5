#!/bin/sh
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -eu
# systemd: the scheduled-task tests run systemd-analyze offline (no service is started).
# file: the picture tests compare measured sizes with what `file` prints.
# strace: the ended-run tests hold a run inside a move or an fsync to kill it there.
# python3-pil: openpyxl reads the pictures of a drawing (ws._images) only with it.
PKGS="g++ cmake ninja-build ccache pkg-config git
libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev libpcre2-dev unixodbc unixodbc-dev odbc-postgresql postgresql postgresql-client
libcurl4-openssl-dev libssh2-1-dev qt6-base-dev libgl-dev
openssh-server openssh-client iproute2 passwd
python3 python3-openpyxl python3-xlrd python3-xlsxwriter python3-pil unzip file
python3-olefile python3-msoffcrypto-tool libgsf-bin strace
xvfb xauth
clang libclang-rt-14-dev lld
systemd"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
[ -n "$missing" ] || exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# Another package manager (on a fresh machine, the updates that run at first
# boot) may hold apt's locks for a while. apt-get waits for the dpkg lock by
# itself when given a timeout, but not for the lock of its package lists or
# of its download folder: it fails at once there. So each apt-get run is tried
# again while it fails on a lock, up to SL2_APT_LOCK_WAIT seconds in all
# (5 minutes unless set), and the wait is said once.
lock_wait=${SL2_APT_LOCK_WAIT:-300}
lock_step=10
lock_said=""
waited=0
lock_errors=$(mktemp)
trap 'rm -f "$lock_errors"' EXIT

apt_get() {
  while :; do
    # apt's messages in English, so that a lock failure can be told apart.
    if $SUDO env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_step "$@" 2>"$lock_errors"; then
      cat "$lock_errors" >&2
      return 0
    fi
    if ! grep -q -E 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$lock_errors"; then
      cat "$lock_errors" >&2
      return 1
    fi
    # apt's lock message is shown when the wait starts and when it ends.
    if [ "$waited" -ge "$lock_wait" ]; then
      cat "$lock_errors" >&2
      echo "install-deps.sh: another package manager still holds apt's lock after $lock_wait seconds (see apt's" \
        "message above), so the packages could not be installed. Wait until it has finished (on a new machine," \
        "the updates it runs at first boot can take a while; 'ps -e | grep -E \"apt|dpkg\"' shows them), then run" \
        "this script again. To wait longer, set SL2_APT_LOCK_WAIT to the seconds to wait." >&2
      exit 1
    fi
    if [ -z "$lock_said" ]; then
      cat "$lock_errors" >&2
      echo "install-deps.sh: another package manager holds apt's lock; waiting for it up to $lock_wait seconds..." >&2
      lock_said=1
    fi
    sleep "$lock_step"
    waited=$((waited + lock_step))
  done
}

apt_get update -q
# shellcheck disable=SC2086
apt_get install -y -q --no-install-recommends $missing
