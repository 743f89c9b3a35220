# Sourced by the window checks: starts Xvfb on a display number of its own
# choosing (so checks running side by side never share one) and exports
# DISPLAY; the caller's EXIT trap kills "$xvfb".
# Usage: private_xvfb SCREEN LOG   (SCREEN as WIDTHxHEIGHTxDEPTH)
private_xvfb() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup.sh installs it)" >&2; return 1; }
  local number="$2.display"
  : >"$number"
  Xvfb -displayfd 9 -screen 0 "$1" -nolisten tcp 9>"$number" >"$2" 2>&1 &
  xvfb=$!
  for _ in $(seq 150); do [[ -s $number ]] && break; sleep 0.1; done
  local display
  display=$(head -n 1 "$number")
  [[ $display =~ ^[0-9]+$ ]] || { echo "Xvfb did not start: $(tail -3 "$2")" >&2; return 1; }
  export DISPLAY=":$display"
}
