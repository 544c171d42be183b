# Shared by scripts/run, scripts/test and scripts/services.
# shellcheck shell=bash

TAVELIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# TAVELIN_SANITIZE=1 builds (and tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a folder of its own.
TAVELIN_SANITIZE="${TAVELIN_SANITIZE:-0}"
if [ "$TAVELIN_SANITIZE" = 1 ]; then
  TAVELIN_BUILD="${TAVELIN_BUILD:-$TAVELIN_ROOT/build-asan}"
else
  TAVELIN_BUILD="${TAVELIN_BUILD:-$TAVELIN_ROOT/build}"
fi
# Parallel compile and test jobs.
TAVELIN_JOBS="${TAVELIN_JOBS:-$(nproc)}"

# Debian packages the build needs.
BUILD_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qtkeychain-qt6-dev libpq-dev
                libsqlite3-dev libcpp-httplib-dev libgl-dev libsecret-1-0)
# Debian packages the screens need at run time: a colour emoji font for the
# symbols of their texts.
SCREEN_PACKAGES=(fonts-noto-color-emoji)
# Debian packages the suite's checks of the sources need (scripts/format).
CHECK_PACKAGES=(clang-format)
# Debian packages the test services need.
SERVICE_PACKAGES=(postgresql-15 gnome-keyring dbus libsecret-tools openssl procps)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages that are not installed yet; nothing when all are there.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installation des paquets manquants : ${missing[*]}"
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "Ces paquets manquent et ni root ni sudo ne sont disponibles : ${missing[*]}" >&2
    return 1
  fi
  apt_get update -qq || return 1
  apt_get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# Runs apt-get as root. While another package manager holds apt's or dpkg's
# lock (a fresh machine still installing at first boot, an automatic update),
# it waits for it, up to TAVELIN_APT_LOCK_WAIT seconds (600 by default),
# instead of failing at once.
apt_get() {
  local limit="${TAVELIN_APT_LOCK_WAIT:-600}" start=$SECONDS out rc said=0
  while :; do
    out="$(as_root env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 \
      apt-get -o DPkg::Lock::Timeout="$limit" "$@" 2>&1)"
    rc=$?
    if [ $rc -eq 0 ]; then
      [ -n "$out" ] && printf '%s\n' "$out"
      return 0
    fi
    [ -n "$out" ] && printf '%s\n' "$out" >&2
    if ! printf '%s' "$out" | grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' \
        -e 'Unable to lock'; then
      return $rc
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "Le verrou du gestionnaire de paquets est resté pris plus de $limit s : réessayez quand l'autre installation sera finie." >&2
      return $rc
    fi
    if [ $said = 0 ]; then
      echo "Un autre gestionnaire de paquets tient son verrou : attente (au plus $limit s)..." >&2
      said=1
    fi
    sleep 5
  done
}

# Configures (once) and builds into $TAVELIN_BUILD.
#   build_project [--werror] [target...]
build_project() {
  export CCACHE_BASEDIR="$TAVELIN_ROOT" CCACHE_NOHASHDIR=1
  local werror=OFF sanitize=OFF
  if [ "${1:-}" = "--werror" ]; then werror=ON; shift; fi
  [ "$TAVELIN_SANITIZE" = 1 ] && sanitize=ON
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if [ ! -f "$TAVELIN_BUILD/build.ninja" ]; then
    cmake -S "$TAVELIN_ROOT" -B "$TAVELIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAVELIN_WERROR="$werror" -DTAVELIN_SANITIZE="$sanitize" || return 1
  else
    # The warnings setting of an existing build is kept unless asked for, so
    # that scripts/run and scripts/test do not rebuild everything in turn.
    if [ "$werror" = ON ]; then
      cmake -S "$TAVELIN_ROOT" -B "$TAVELIN_BUILD" -DTAVELIN_WERROR=ON >/dev/null || return 1
    fi
  fi
  cmake --build "$TAVELIN_BUILD" --parallel "$TAVELIN_JOBS" "${targets[@]}"
}
