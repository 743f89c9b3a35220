"""The grid QUIB's map-file front door lays over an MTZ file's cell for 24
samples along a, and the grid gemmi's sf2map can sum the same points on: the
smallest even whole multiple along each edge that holds every index (sf2map
refuses a grid that cannot hold them, and one its space group's translations
do not divide). Prints the three sizes of each, then the three multiples."""
import sys

import gemmi
import numpy as np


def grids(path, along_a=24):
    mtz = gemmi.read_mtz_file(path)
    f32 = lambda v: float(np.float32(v))  # the cell as QUIB reads it
    a, b, c = mtz.cell.a, mtz.cell.b, mtz.cell.c
    ours = [along_a, max(4, int(f32(b) * along_a / f32(a))), max(4, int(f32(c) * along_a / f32(a)))]
    hkl = np.array(mtz, copy=False)[:, :3]
    reach = [int(abs(hkl[:, k]).max()) for k in range(3)]
    multiples = []
    for n, r in zip(ours, reach):
        m = 1
        while n * m < 2 * r + 1 or (n * m) % 2:
            m += 1
        multiples.append(m)
    return ours, [n * m for n, m in zip(ours, multiples)], multiples


if __name__ == "__main__":
    print(*(" ".join(map(str, g)) for g in grids(sys.argv[1])), sep="\n")
