#!/usr/bin/env bash
# Starts the whole system on this machine: the loopback stand-in node, the service stand-in, the
# helper and the tray client, with the macOS tool stand-ins first on PATH. Without a display the
# client runs under Xvfb with a system tray (trayer) for its icon and menu, and x11vnc shows that
# screen on 127.0.0.1 only. Ctrl-C stops everything started here and leaves the proxy settings off.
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

# The fixed ports of the helper and of the client's cores; the service stand-in checks its own.
# Checked before anything is touched: a run that holds them may use the same state folder and
# networksetup records.
for port in 15866 12377 10077 12378; do
  holder=$(ss -Hltnp "sport = :$port" 2>/dev/null | head -n 1)
  if [[ -n $holder ]]; then
    users=$(sed -n 's/.*users:((\(.*\)))/\1/p' <<<"$holder")
    echo "Port $port is taken${users:+ by $users}: another ./run, a test or another program" >&2
    echo "holds it. Stop that first: one ./run, and one client, runs on a machine at a time." >&2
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

# The last line a program wrote to its log: a stand-in that gives up says why there.
last_line() { grep -v '^[[:space:]]*$' "$1" 2>/dev/null | tail -n 1; }

wait_for_file() {  # FILE PID WHAT LOG
  for _ in $(seq 150); do
    [[ -s $1 ]] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "$3 could not start: $(last_line "$4")" >&2
      echo "(log: $4)" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "$3 did not start within 30 s; its last words: $(last_line "$4")" >&2
  echo "(log: $4)" >&2
  exit 1
}

/usr/bin/python3 standin/node/run_node.py --state-dir "$STATE/node" >"$STATE/node.log" 2>&1 &
PIDS+=($!)
wait_for_file "$STATE/node/node.json" "${PIDS[-1]}" "The stand-in node" "$STATE/node.log"

# --no-wait: when another run holds the service's ports, say so instead of waiting for it.
/usr/bin/python3 standin/service/service.py --no-wait --node "$STATE/node/node.json" \
  --state-dir "$STATE/service" >"$STATE/service.log" 2>&1 &
PIDS+=($!)
wait_for_file "$STATE/service/ready" "${PIDS[-1]}" "The service stand-in" "$STATE/service.log"

"$MACOS_DIR/TavrinVPNHelper" >"$STATE/helper.log" 2>&1 &
PIDS+=($!)

VNC_PORT=""
if [[ -z ${DISPLAY:-} ]]; then
  # Xvfb picks a free display number itself and reports it on the descriptor.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$STATE/xvfb.display" \
    >"$STATE/xvfb.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 50); do [[ -s $STATE/xvfb.display ]] && break; sleep 0.1; done
  if [[ ! -s $STATE/xvfb.display ]]; then
    echo "Xvfb could not start: $(last_line "$STATE/xvfb.log")" >&2
    exit 1
  fi
  export DISPLAY=:$(tr -d '[:space:]' <"$STATE/xvfb.display")
  # A system tray for the client's icon and menu: a dock along the top edge.
  trayer --edge top --align right --widthtype request --height 32 --iconspacing 4 \
    --SetDockType true --SetPartialStrut true >"$STATE/trayer.log" 2>&1 &
  PIDS+=($!)
  # The screen to look at and click in, for this machine only (127.0.0.1).
  x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -autoport 5900 \
    >"$STATE/x11vnc.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do
    VNC_PORT=$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' "$STATE/x11vnc.log" 2>/dev/null | head -n 1)
    [[ -n $VNC_PORT ]] && break
    kill -0 "${PIDS[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $VNC_PORT ]]; then
    echo "x11vnc could not start: $(last_line "$STATE/x11vnc.log")" >&2
    exit 1
  fi
  kill -0 "${PIDS[-2]}" 2>/dev/null ||
    { echo "trayer could not start: $(last_line "$STATE/trayer.log")" >&2; exit 1; }
fi

if [[ -n $VNC_PORT ]]; then
  cat <<EOF
No display here: the client runs on the virtual screen $DISPLAY, with a system tray at its top
right; right-click the TavrinVPN icon there for the menu. See and use that screen with a VNC
viewer (it listens on 127.0.0.1:$VNC_PORT only, without password):
  from your computer:   ssh -L 5900:127.0.0.1:$VNC_PORT ${USER:-$(id -un)}@$(hostname -f 2>/dev/null || hostname)
                        then point a VNC viewer at localhost:5900
  on this machine:      a VNC viewer at 127.0.0.1:$VNC_PORT

EOF
fi

cat <<EOF
TavrinVPN is starting.
  Demo accounts, all with the password 583016:
    user1@tavrin.test     shadowsocks nodes in Japan and the United States
    trojan@tavrin.test    trojan nodes; the account for TUN mode
    expired@tavrin.test   an expired membership
    kicked@tavrin.test    logged out by the service at its first sync
    nonodes@tavrin.test   a location without nodes
    upgrade@tavrin.test   a forced upgrade that is due
    nophone@tavrin.test   no phone bound to the account, so no login
  Only one client runs per machine: a second one says "TavrinVPN is running already".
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
