# Sourced by the build, packaging and test scripts: the helpers they share. Defines functions and
# one variable (vantel_root, the repository this file belongs to) and runs nothing else.
# Source it with the path from the script's own location, e.g.
#   . "$root/scripts/lib/common.sh"

vantel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# fail MESSAGE...: MESSAGE on standard error after the script's prefix (fail_prefix, "FAIL:" unless
# the script sets another), then exit with 1.
fail() {
  echo "${fail_prefix:-FAIL:} $*" >&2
  exit 1
}

# wait_up_to SECONDS COMMAND...: runs COMMAND (its output discarded) every 0.1 s until it succeeds;
# returns 1 when it has not once SECONDS have passed by the clock (to the second), however long
# each try takes. COMMAND itself must be bounded (a program under timeout, curl with --max-time):
# this waits for each try to end.
wait_up_to() {
  local deadline=$((SECONDS + $1 + 1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_until WHAT COMMAND...: wait_up_to 60 s (a sanitizer build on a busy machine can take tens of
# seconds to bring a desktop program up, Wine as long to start a program); fails with "no WHAT"
# when COMMAND has not succeeded by then.
wait_until() {
  local what=$1
  shift
  wait_up_to 60 "$@" || fail "no $what"
}

# process_gone PID: the process PID has ended.
process_gone() { ! kill -0 "$1" 2>/dev/null; }

# end_process PID [SECONDS]: ends PID, a process this shell started, and collects it; only that PID
# is signalled. One that has ended already (as a bounded check found it) is only collected; one
# that still runs gets SIGTERM, and SIGKILL when it has not ended SECONDS (10 unless given) later.
# Sets process_code to its exit code (128 + the signal's number when a signal ended it). Returns
# 1, leaving process_code empty and the PID not waited for, when it is still there 5 s after
# SIGKILL. The one way the scripts wait for a process, so no wait can last for ever.
end_process() {
  local pid=$1 seconds=${2:-10}
  process_code=
  if ! process_gone "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    if ! wait_up_to "$seconds" process_gone "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
      wait_up_to 5 process_gone "$pid" || return 1
    fi
  fi
  process_code=0
  wait "$pid" 2>/dev/null || process_code=$?
}

# require_commands NAME...: fails, naming the first of these commands that is not on the PATH.
require_commands() {
  local name
  for name in "$@"; do
    command -v "$name" >/dev/null || fail "$name is missing (scripts/install-deps installs it)"
  done
}

# sudo_if_needed COMMAND...: COMMAND as root: directly when this is root already, else through sudo.
sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# package_installed NAME: whether the Debian package NAME is installed.
package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# install_packages WHO PACKAGE...: installs with apt those of the Debian packages that are not
# installed, saying "WHO: installing ..." first; does nothing when all are there.
install_packages() {
  local who=$1 p missing=()
  shift
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "$who: installing ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# project_version: prints the project's version, the x.y.z of the project() line of the top
# CMakeLists.txt, the one place it is kept; prints nothing and returns 1 when that line has none.
project_version() {
  local version
  version=$(sed -nE 's/^project\(VantelWebService VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )].*/\1/;T;p;q' \
    "$vantel_root/CMakeLists.txt")
  [ -n "$version" ] || return 1
  echo "$version"
}
