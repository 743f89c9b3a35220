# Sourced by the window checks: starts Xvfb on a free display number and
# exports DISPLAY; the caller's EXIT trap kills "$xvfb".
# Usage: private_xvfb SCREEN LOG   (SCREEN as WIDTHxHEIGHTxDEPTH)
private_xvfb() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup.sh installs it)" >&2; return 1; }
  local display= n
  for n in $(seq 90 160); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { display=$n; break; }
  done
  [[ -n $display ]] || { echo "no free X display number" >&2; return 1; }
  Xvfb ":$display" -screen 0 "$1" -nolisten tcp >"$2" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
  [[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not start on :$display" >&2; return 1; }
  export DISPLAY=":$display"
}
