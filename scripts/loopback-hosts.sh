#!/usr/bin/env bash
# Sourced by the checks that run quib: every connector on a closed loopback
# port, so no check reaches a public host, even through the annotation lookups
# a load starts. loopback_hosts [ID...] leaves the named connectors out, for a
# check that serves them itself.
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
