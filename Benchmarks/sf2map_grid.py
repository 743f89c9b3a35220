"""The grid QUIB's map-file front door lays over an MTZ file's cell for 24
samples along a, and the grid gemmi's sf2map can sum the same points on: the
smallest even whole multiple along each edge that holds every index (sf2map
refuses a grid that cannot hold them, and one its space group's translations
do not divide). Prints the three sizes of each, then the three multiples.
Run by compare_gemmi_sf2map.sh and gemmi_sf2map_reference.sh; needs Debian's
python3-gemmi."""
import argparse


def grids(path, along_a=24):
    import gemmi
    import numpy as np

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
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mtz", metavar="FILE.mtz", help="the map coefficients")
    print(*(" ".join(map(str, g)) for g in grids(parser.parse_args().mtz)), sep="\n")
