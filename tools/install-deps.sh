#!/bin/sh
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -eu
# systemd: the scheduled-task tests run systemd-analyze offline (no service is started).
# file: the picture tests compare measured sizes with what `file` prints.
# python3-pil: openpyxl reads the pictures of a drawing (ws._images) only with it.
PKGS="g++ cmake ninja-build ccache pkg-config git
libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev libpcre2-dev unixodbc unixodbc-dev odbc-postgresql postgresql postgresql-client
libcurl4-openssl-dev libssh2-1-dev qt6-base-dev libgl-dev
openssh-server openssh-client iproute2 passwd
python3 python3-openpyxl python3-xlrd python3-xlsxwriter python3-pil unzip file
python3-olefile python3-msoffcrypto-tool libgsf-bin
xvfb xauth
clang libclang-rt-14-dev lld
systemd"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
