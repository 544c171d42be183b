#!/bin/sh
# Runs one test executable with a fresh private HOME and XDG tree.
home="$1"; shift
rm -rf "$home"
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/Documents" "$home/runtime"
chmod 700 "$home/runtime"
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="${TAVELIN_KEYRING_RUNTIME_DIR:-$home/runtime}" \
  exec "$@"
