#!/usr/bin/env bash
# Times the network layer: the cache hit beside a bare read and SHA-256, then
# a 5 MB fetch from a loopback HTTPS server beside `curl` fetching the same
# URL (median of 9 runs after a warm-up). Starts and stops the server itself.
# Usage: remote_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
build=$(realpath -m -- "${1:-$here/build-release}")
bench=$(release_benchmark "$build" RemoteBenchmark "${1:-}")
state=$(mktemp -d)
server="$here/Tests/QUIBDataRemoteTests/loopback_server.py"
trap 'python3 "$server" stop "$state"; rm -rf "$state"' EXIT
python3 "$server" start "$state"
export QUIB_LOOPBACK_STATE=$state
"$bench" --benchmark_min_time=1
url="https://127.0.0.1:$(cat "$state/port")/bench/ok/5000000"
curl --silent --cacert "$state/ca.pem" -o /dev/null "$url"
times=()
for _ in 1 2 3 4 5 6 7 8 9; do
  times+=("$(curl --silent --cacert "$state/ca.pem" -o /dev/null -w '%{time_total}' "$url")")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
echo "curl 5 MB from the loopback server: median ${median} s"
