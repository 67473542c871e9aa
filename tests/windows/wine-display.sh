# Sourced by the Windows test scripts: a private X display, and Wine's desktop on it, each waited
# for with a deadline. The display comes first: a Wine program started before it (wineboot
# included) leaves a desktop process without a display behind, and the programs started while it
# lingers can make no window.

# start_display FOLDER: starts Xvfb on a free display number (its number lands in FOLDER/display),
# exports DISPLAY, and sets xvfb_pid for the caller to end. Fails when no display is up within 30 s.
start_display() {
  local folder=$1 deadline=$(($(date +%s) + 30))
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  until grep -q '[0-9]' "$folder/display" 2>/dev/null; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
      echo "no X display from Xvfb within 30 s: $(cat "$folder/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(tr -dc 0-9 <"$folder/display")"
}

# wait_for_desktop CLIENT_EXE: waits until a Windows program can make a window on the display
# (shell_window_client.exe desktop), for at most 120 s.
wait_for_desktop() {
  local deadline=$(($(date +%s) + 120))
  until timeout 60 wine "$1" desktop >/dev/null 2>&1; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "Wine's desktop made no window on $DISPLAY within 120 s" >&2
      return 1
    fi
    sleep 0.5
  done
}
