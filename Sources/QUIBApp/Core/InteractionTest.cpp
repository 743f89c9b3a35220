/*
 * Keeps a record of what the window did and reads the interaction harness's switches from the
 * command line. The `Recording` functions overwrite shared static data, except for statements,
 * which accumulate in order. The run functions all go through one helper that prints a FAIL line
 * and ends the process with status 2.
 */
#include "QUIBApp/Core/InteractionTest.hpp"

#include <algorithm>
#include <iostream>

#include "QUIBApp/Core/LaunchArguments.hpp"
#include "QUIBApp/Core/ProcessExit.hpp"
#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

void InteractionTest::Recording::statementRan(const std::string& text) { statements.push_back(text); }

void InteractionTest::Recording::scriptChanged(const std::vector<std::string>& script) { liveScript = script; }

// Fills two tables that work as a pair: the residue number of atom a is
// `residueNumber[residueOfAtom[a]]`. Both must come from the same structure, so they are replaced
// together.
void InteractionTest::Recording::structureAdopted(const Structure& structure) {
    residueOfAtom.assign(structure.atoms.residueIndex.begin(), structure.atoms.residueIndex.end());
    // The numbers are appended one by one, so those of the previous structure have to go first or
    // the indices would shift.
    residueNumber.clear();
    residueNumber.reserve(structure.residues.size());
    for (const Residue& residue : structure.residues)
        residueNumber.push_back(residue.authSeqID ? static_cast<std::int32_t>(*residue.authSeqID) : -1);
    someResidues = ShellView::someResidues(structure).value_or("");
    polymerSubject = LoadDefaults::polymerSubject(structure);
}

void InteractionTest::Recording::labelPointed(const std::string& label) { pointedLabel = label; }

// True when at least one whole argument equals one of the switches.
bool InteractionTest::asked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return std::find(switches.begin(), switches.end(), argument) != switches.end();
    });
}

namespace {

// None when the option is absent or is the last argument; otherwise the argument after it is
// parsed as a number.
std::optional<double> harnessSeconds(const std::vector<std::string>& arguments, std::string_view option) {
    const std::optional<std::string> text = LaunchArguments::value(arguments, option);
    if (!text) return std::nullopt;
    return numbers::parseDouble(*text);
}

void harnessRunNotBuilt(const std::string& run) {
    std::cout << "FAIL the " << run << " of the interaction harness is not built yet\n";
    // Flushed here because the `endProcess` hook, when set, takes the place of `exitProcess` and
    // its flushing.
    std::cout.flush();
    if (InteractionTest::endProcess)
        InteractionTest::endProcess(2);
    else
        exitProcess(2);
}

} // namespace

std::optional<double> InteractionTest::dragTestSeconds(const std::vector<std::string>& arguments) {
    return harnessSeconds(arguments, "--dragtest");
}

std::optional<double> InteractionTest::zoomTestSeconds(const std::vector<std::string>& arguments) {
    return harnessSeconds(arguments, "--zoomtest");
}

void InteractionTest::run(Window&, const CameraSource&, const AtomAt&, const ResidueAt&) {
    harnessRunNotBuilt("interaction checks");
}

void InteractionTest::runDragTest(double, const CameraSource&) { harnessRunNotBuilt("drag run"); }

void InteractionTest::runMoveTest() { harnessRunNotBuilt("move run"); }

void InteractionTest::runResetTest() { harnessRunNotBuilt("reset run"); }

void InteractionTest::runLigandTest() { harnessRunNotBuilt("ligand run"); }

void InteractionTest::runZoomTest(double, const CameraSource&) { harnessRunNotBuilt("zoom run"); }

} // namespace quib
