#!/bin/sh
# Runs a test with HOME and the XDG folders in a fresh folder of its own, so
# that no test reads or writes the files of the user who runs it (the
# settings file, the autostart entry); the folder goes when the test ends.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-test-home.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -p "$scratch/.config" "$scratch/.local/share" "$scratch/.local/state" "$scratch/.cache" \
  "$scratch/runtime" || exit 1
chmod 700 "$scratch/runtime"
HOME=$scratch
XDG_CONFIG_HOME=$scratch/.config
XDG_DATA_HOME=$scratch/.local/share
XDG_STATE_HOME=$scratch/.local/state
XDG_CACHE_HOME=$scratch/.cache
XDG_RUNTIME_DIR=$scratch/runtime
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
"$@"
