#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display number itself
# (-displayfd), which `xvfb-run -a` does not do safely when several tests start at once: two of
# them can take the same number, and one then runs on the other's server.
#   own_display.sh WIDTHxHEIGHTxDEPTH COMMAND...
set -uo pipefail
screen=$1
shift
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
server=$!
command=
trap 'kill $command "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number_file"' EXIT
trap 'exit 143' TERM INT HUP
# The number arrives with its newline once the server accepts connections.
for _ in $(seq 300); do
  [[ $(wc -l <"$number_file") -ge 1 ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
number=$(head -n 1 "$number_file")
[[ -n $number ]] || { echo "Xvfb did not start"; exit 1; }
# In the background, so that a signal (from `timeout`) ends both at once.
DISPLAY=":$number" "$@" &
command=$!
wait "$command"
