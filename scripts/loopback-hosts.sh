#!/usr/bin/env bash
# Sourced by the checks that run quib: every connector on a closed loopback
# port, so no check reaches a public host, even through the annotation lookups
# a load starts. loopback_hosts [ID...] leaves the named connectors out, for a
# check that serves them itself.
# Usage: source scripts/loopback-hosts.sh   (sets QUIB_CONNECTOR_HOSTS)
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi
loopback_hosts() {
  local id out=
  for id in rcsb rcsb-models sifts pdbe-validation pdbe-maps uniprot pfam klifs gpcrdb afdb ccd emdb; do
    [[ " $* " == *" $id "* ]] && continue
    out+="${out:+,}$id=127.0.0.1:9"
  done
  echo "$out"
}
export QUIB_CONNECTOR_HOSTS
QUIB_CONNECTOR_HOSTS=$(loopback_hosts)
