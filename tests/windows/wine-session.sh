# Sourced by the Windows test scripts: a throwaway Wine session in a folder of the caller's, that
# is a private X display (Xvfb), a Wine prefix that asks for no add-ons, and their end. The display
# comes first: a Wine program started before it (wineboot included) leaves a desktop process
# without a display behind, and the programs started while it lingers can make no window. Every
# wait is bounded; only the processes of this session are ended: Xvfb by its PID, and the Wine
# processes of the session's own prefix.
#
#   trap '...; end_wine_session; ...' EXIT   # the caller's clean-up, set first
#   start_wine_session "$work" [SCREEN]
#   prepare_wine_prefix CLIENT.exe [LOG]     # optional: the prefix made and its desktop up now

# shellcheck source=scripts/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

wine_session_prefix=
wine_session_persistent=no
xvfb_pid=

# start_wine_session FOLDER [SCREEN]: starts Xvfb on a free display number with a screen of SCREEN
# (WIDTHxHEIGHTxDEPTH, 1280x800x24 unless given; its number lands in FOLDER/display, its output
# in FOLDER/xvfb.log) and exports DISPLAY once it is up, within 30 s; then exports a Wine prefix
# in FOLDER/prefix (made by the first Wine program), 64-bit, quiet, without the .NET and HTML
# engines it would offer to download and without menu entries on the host's desktop.
start_wine_session() {
  local folder=$1 screen=${2:-1280x800x24}
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_up_to 30 display_up_or_xvfb_gone "$folder/display" || true
  if ! grep -q '[0-9]' "$folder/display"; then
    echo "no X display from Xvfb within 30 s: $(cat "$folder/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(tr -dc 0-9 <"$folder/display")"
  export DISPLAY
  wine_session_prefix=$folder/prefix
  export WINEPREFIX=$wine_session_prefix WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# display_up_or_xvfb_gone DISPLAY_FILE: Xvfb has written its display number, or has ended.
display_up_or_xvfb_gone() {
  grep -q '[0-9]' "$1" 2>/dev/null || ! kill -0 "$xvfb_pid" 2>/dev/null
}

# prepare_wine_prefix CLIENT.exe [LOG]: makes the prefix (wineboot's output in LOG, else dropped)
# with a wine server that stays up 60 s after the last program (which saves its start-up for each
# program that follows), then waits until a Windows program can make a window on the display
# (CLIENT.exe desktop, shell_window_client.exe), for at most 120 s.
prepare_wine_prefix() {
  local client=$1 log=${2:-/dev/null}
  mkdir -p "$WINEPREFIX"
  timeout -k 10 60 wineserver -p 60
  wine_session_persistent=yes
  timeout 300 wineboot --init >>"$log" 2>&1
  if ! wait_up_to 120 timeout 60 wine "$client" desktop; then
    echo "Wine's desktop made no window on $DISPLAY within 120 s" >&2
    return 1
  fi
}

# end_wine_session: ends the session, for the caller's EXIT trap; does nothing for what was not
# started. The Wine processes of the prefix (its server, the desktop process) end by themselves
# once no program runs in it: they are given 30 s to, then ended, those of this prefix only; a
# wine server kept up for the programs to come is ended at once. Then Xvfb.
end_wine_session() {
  if [ -n "$wine_session_prefix" ] && [ -d "$wine_session_prefix" ]; then
    if [ "$wine_session_persistent" = yes ] || ! WINEPREFIX=$wine_session_prefix timeout 30 wineserver -w 2>/dev/null; then
      WINEPREFIX=$wine_session_prefix timeout -k 5 30 wineserver -k 2>/dev/null || true
    fi
  fi
  if [ -n "$xvfb_pid" ]; then
    end_process "$xvfb_pid" || true
    xvfb_pid=
  fi
}
