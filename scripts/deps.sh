#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/deps.sh run|test|scheduler
#   run        what building the program needs
#   test       that and what the tests need (cups: the print scheduler that
#              the printing test starts on a private configuration)
#   scheduler  the print scheduler alone
set -euo pipefail

want=(cmake g++ make ninja-build pkg-config libncurses-dev libcups2-dev libvterm-dev
      libcurl4-openssl-dev libxml2-dev)
case "${1:-run}" in
  test)
    # cups: the print scheduler the printing test starts on a private
    # configuration; dpkg-dev and file: cpack's dependency list of the Debian
    # package; groff-base: the check of the manual pages; python3-vobject: an
    # outside reader of the vCard export; radicale: the CardDAV server the
    # sync tests start, with apache2-utils (htpasswd), python3-passlib and
    # python3-bcrypt for its password file; vdirsyncer: the second client on
    # the same address book; openssl: the certificate of the TLS test;
    # python3: the layer check; clang-format and clang-tidy: the checks of
    # the layout and of the code.
    want+=(libgtest-dev libgmock-dev googletest libsqlite3-dev sqlite3 clang
           libclang-rt-14-dev tmux cups dpkg-dev file groff-base python3-vobject
           radicale apache2-utils python3-passlib python3-bcrypt vdirsyncer openssl
           python3 clang-format clang-tidy) ;;
  scheduler)
    want=(cups) ;;
esac

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q || true
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
