# A private desktop for tests: an Xvfb display and a D-Bus session with gnome-keyring
# unlocked, all stopped when the calling script exits. Sourced by the test and bench scripts.

start_test_session() {
  local display
  if [ -z "${KADRILUX_KEEP_DISPLAY:-}" ]; then
    for display in $(seq 90 140); do
      [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    Xvfb ":$display" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  fi
  eval "$(dbus-launch --sh-syntax)"
  export DBUS_SESSION_BUS_ADDRESS
  # An unlocked login keyring, as on a desktop after login.
  echo -n "kadrilux-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  trap stop_test_session EXIT
}

stop_test_session() {
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  # Only this session's keyring (the one started with this bus): another test session may
  # be running beside this one.
  local pid
  for pid in $(pgrep -u "$(id -u)" -f "gnome-keyring-daemon --unlock"); do
    grep -qzx "DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-}" "/proc/$pid/environ" 2>/dev/null && kill "$pid" 2>/dev/null
  done
  true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
