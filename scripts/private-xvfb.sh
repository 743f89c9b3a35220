# Sourced by the window checks: starts Xvfb on a display number of its own
# choosing (so checks running side by side never share one) and exports
# DISPLAY; the caller's EXIT trap kills "$xvfb".
# Usage: source scripts/private-xvfb.sh, then private_xvfb SCREEN LOG
#   (SCREEN as WIDTHxHEIGHTxDEPTH)
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi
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
