/* The exported functions over RDKit: a SMILES text in, a plain record out.
   Nothing else in QUIB includes an RDKit header. */
#ifndef QUIB_RDKIT_H
#define QUIB_RDKIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One molecule. Zero-filled when allocated, so an unset field is 0 or null.
   The record and every array and text in it are separate heap blocks owned
   by the record and released only by quib_mol_free; arrays of length 0 are
   null. A set `error` means the request failed, though after a failed 3-D
   embedding the 2-D data beside it is complete. */
typedef struct QuibMol {
    int32_t atomCount; /* parsed atoms; hydrogens the parser keeps implicit are not atoms */
    uint8_t* atomicNumber;
    int32_t* formalCharge;
    uint8_t* aromatic;      /* 1 aromatic, else 0 */
    int32_t* hydrogenCount; /* implicit and explicit, bonded hydrogen atoms included */
    float* x2d;             /* depiction, in units of the mean bond length */
    float* y2d;
    float* x3d; /* Å, embedded conformer; null without an embedding */
    float* y3d;
    float* z3d;
    int32_t bondCount;
    int32_t* bondBegin;
    int32_t* bondEnd;
    uint8_t* bondOrder;      /* 1 single, 2 double, 3 triple, 4 aromatic, 0 other */
    uint8_t* bondAromatic;   /* 1 aromatic, else 0 */
    int32_t hydrogenCount3d; /* hydrogen atoms of the embedded molecule */
    float* hx;               /* Å */
    float* hy;
    float* hz;
    int32_t* hParent; /* bonded atom of each hydrogen, -1 for none */
    char* canonicalSmiles;
    char* formula;
    double exactMass; /* monoisotopic, Da */
    char* error;      /* null on success */
} QuibMol;

/* Always a record to release with quib_mol_free, or null when the record
   itself cannot be allocated. `embed3D` non-zero asks for one 3-D conformer
   with hydrogens, its random embedding seeded by `seed` (sign bit ignored). */
QuibMol* quib_mol_from_smiles(const char* smiles, int32_t embed3D, int32_t seed);
/* The same with the embedding given `seconds` instead of the usual 10. */
QuibMol* quib_mol_from_smiles_within(const char* smiles, int32_t embed3D, int32_t seed, double seconds);

/* Releases the record and all it holds; null is ignored. */
void quib_mol_free(QuibMol* mol);

/* RDKit's own version text: static, never null, never released. */
const char* quib_rdkit_version(void);

#ifdef __cplusplus
}
#endif

#endif
