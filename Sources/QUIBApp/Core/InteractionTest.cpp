#include "QUIBApp/Core/InteractionTest.hpp"

#include <algorithm>

#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

void InteractionTest::Recording::statementRan(const std::string& text) { statements.push_back(text); }

void InteractionTest::Recording::scriptChanged(const std::vector<std::string>& script) { liveScript = script; }

void InteractionTest::Recording::structureAdopted(const Structure& structure) {
    residueOfAtom.assign(structure.atoms.residueIndex.begin(), structure.atoms.residueIndex.end());
    residueNumber.clear();
    residueNumber.reserve(structure.residues.size());
    for (const Residue& residue : structure.residues)
        residueNumber.push_back(residue.authSeqID ? static_cast<std::int32_t>(*residue.authSeqID) : -1);
    someResidues = ShellView::someResidues(structure).value_or("");
    polymerSubject = LoadDefaults::polymerSubject(structure);
}

void InteractionTest::Recording::labelPointed(const std::string& label) { pointedLabel = label; }

bool InteractionTest::asked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return std::find(switches.begin(), switches.end(), argument) != switches.end();
    });
}

} // namespace quib
