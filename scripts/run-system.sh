#!/usr/bin/env bash
# Starts the whole system on this machine: the loopback stand-in node, the service stand-in, the
# helper and the tray client, with the macOS tool stand-ins first on PATH. Without a display the
# client runs under Xvfb. Ctrl-C stops everything started here and leaves the proxy settings off.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${TAVRIN_BUILD_DIR:-build}
MACOS_DIR=$ROOT/$BUILD_DIR/TavrinVPN.app/Contents/MacOS
STATE=${TAVRIN_RUN_DIR:-$ROOT/$BUILD_DIR/run}

for program in TavrinVPN TavrinVPNHelper; do
  if [[ ! -x $MACOS_DIR/$program ]]; then
    echo "missing $MACOS_DIR/$program: build first (scripts/build.sh)" >&2
    exit 1
  fi
done

rm -rf "$STATE"
mkdir -p "$STATE/node" "$STATE/service" "$STATE/networksetup"
export PATH=$ROOT/platform/macos/bin:$PATH
export TAVRIN_NETWORKSETUP_DIR=$STATE/networksetup

PIDS=()
CLIENT_PID=""
stop_all() {
  trap - INT TERM EXIT
  echo
  echo "Stopping..."
  if [[ -n $CLIENT_PID ]] && kill -0 "$CLIENT_PID" 2>/dev/null; then
    # The client disconnects on SIGTERM: its cores stop and the proxy settings go off.
    kill -TERM "$CLIENT_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$CLIENT_PID" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$CLIENT_PID" 2>/dev/null || true
  fi
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${PIDS[i]}" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 25); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  # Whatever happened to the client, no service is left pointing at a proxy that is gone.
  networksetup -listallnetworkservices 2>/dev/null | tail -n +2 | sed 's/^\*//' |
    while IFS= read -r service; do
      [[ -z $service ]] && continue
      networksetup -setwebproxystate "$service" off >/dev/null 2>&1 || true
      networksetup -setsecurewebproxystate "$service" off >/dev/null 2>&1 || true
      networksetup -setsocksfirewallproxystate "$service" off >/dev/null 2>&1 || true
    done
  echo "Stopped; proxy settings are off."
}
trap 'stop_all; exit 0' INT TERM
trap stop_all EXIT

wait_for_file() {  # FILE PID WHAT
  for _ in $(seq 150); do
    [[ -s $1 ]] && return 0
    kill -0 "$2" 2>/dev/null || { echo "$3 failed to start; see $STATE" >&2; exit 1; }
    sleep 0.2
  done
  echo "$3 did not start in time; see $STATE" >&2
  exit 1
}

/usr/bin/python3 standin/node/run_node.py --state-dir "$STATE/node" >"$STATE/node.log" 2>&1 &
PIDS+=($!)
wait_for_file "$STATE/node/node.json" "${PIDS[-1]}" "stand-in node"

/usr/bin/python3 standin/service/service.py --node "$STATE/node/node.json" \
  --state-dir "$STATE/service" >"$STATE/service.log" 2>&1 &
PIDS+=($!)
wait_for_file "$STATE/service/ready" "${PIDS[-1]}" "service stand-in"

"$MACOS_DIR/TavrinVPNHelper" >"$STATE/helper.log" 2>&1 &
PIDS+=($!)

if [[ -z ${DISPLAY:-} ]]; then
  display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >"$STATE/xvfb.log" 2>&1 &
  PIDS+=($!)
  export DISPLAY=$display
  sleep 1
  echo "No display: the client runs under Xvfb on $DISPLAY."
fi

cat <<EOF
TavrinVPN is starting.
  Demo account:  user1@tavrin.test   password: 583016
  (also: trojan@tavrin.test, expired@tavrin.test, kicked@tavrin.test, nonodes@tavrin.test;
   same password)
  Once connected, browse through the proxy, e.g. with a local web server:
    python3 -m http.server 8000 --bind 127.0.0.1 &
    curl -x http://127.0.0.1:10077 http://127.0.0.1:8000/               (HTTP proxy)
    curl --socks5-hostname 127.0.0.1:12377 http://127.0.0.1:8000/       (SOCKS proxy)
  System proxy settings (networksetup stand-in): $STATE/networksetup/state.json
  Logs: $STATE
Press Ctrl-C to stop everything.
EOF

"$MACOS_DIR/TavrinVPN" &
CLIENT_PID=$!
set +e
wait "$CLIENT_PID"
status=$?
set -e
CLIENT_PID=""
echo "TavrinVPN exited with status $status."
