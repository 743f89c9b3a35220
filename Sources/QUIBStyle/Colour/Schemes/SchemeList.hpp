#pragma once

// The registered colour-by scheme providers, one line each: the drawable ones in menu order, then the rest.

// QUIB_COLOUR_SCHEMES(SCHEME) calls SCHEME(f) for each function f in
// quib::schemes that returns a provider. The registry expands it twice, to
// declare the functions and to list them; naming each function there is what
// keeps its object file in the link. A new scheme is one more line here.
#define QUIB_COLOUR_SCHEMES(SCHEME)                                                                                    \
    SCHEME(chain)                                                                                                      \
    SCHEME(element)                                                                                                    \
    SCHEME(bFactor)                                                                                                    \
    SCHEME(occupancy)                                                                                                  \
    SCHEME(rmsf)                                                                                                       \
    SCHEME(charge)                                                                                                     \
    SCHEME(plddt)                                                                                                      \
    SCHEME(hydrophobicity)                                                                                             \
    SCHEME(secondaryStructure)                                                                                         \
    SCHEME(rainbow)                                                                                                    \
    SCHEME(chemistry)                                                                                                  \
    SCHEME(motif)                                                                                                      \
    SCHEME(domain)                                                                                                     \
    SCHEME(pae)                                                                                                        \
    SCHEME(conservation)                                                                                               \
    SCHEME(electrostatics)                                                                                             \
    SCHEME(localResolution)                                                                                            \
    /* end of the list: every line above ends in a backslash */
