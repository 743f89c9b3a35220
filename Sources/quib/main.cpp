#include <cstring>
#include <iostream>

#include "QUIBCore/Version.hpp"

namespace {

void usage(std::ostream& out) {
    out << "quib " << quib::QUIBCore::specVersion << " \u2014 figures from structures, by sentences you can read.\n"
        << "usage: quib --version | --help\n"
        << "This build reads statements, structure files (mmCIF, BinaryCIF, PDB), density maps (CCP4/MRC, MTZ)\n"
           "and DCD trajectories, and computes selections and analyses, but does not yet run scripts or draw figures.\n";
}

} // namespace

int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--version") == 0) {
            std::cout << "quib " << quib::QUIBCore::specVersion << "\n";
            return 0;
        }
        if (std::strcmp(argv[k], "--help") == 0) {
            usage(std::cout);
            return 0;
        }
        std::cerr << "quib: unknown option " << argv[k] << "\n";
        usage(std::cerr);
        return 2;
    }
    usage(std::cout);
    return 0;
}
