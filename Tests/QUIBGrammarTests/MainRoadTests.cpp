// Familiar phrasings through every rewrite step and the parser together.
#include <gtest/gtest.h>

#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

// A row passes only if its canonical line, fed back through the parser, comes out unchanged, and
// if the American rendering of the typed line reads back as the same British text. "color the
// protein according to charge" must therefore give "colour the protein by charge", although it was
// typed in the American spelling.
TEST(MainRoad, FamiliarPhrasingsReachTheirCanonicalLines) {
    struct Case {
        const char* line;
        const char* canonical;
    };
    const Case cases[] = {
        {"make it a cartoon", "show it as cartoon"},
        {"make the protein cartoon", "show the protein as cartoon"},
        {"show a transparent surface of the ligand", "show the ligand as surface, 50% transparent"},
        {"show the protein coloured red", "show the protein in red"},
        {"colour red the ligand", "colour the ligand in red"},
        {"colour bychain", "colour atoms by chain"},
        {"color the protein according to charge", "colour the protein by charge"},
        {"show non-protein atoms", "show atoms not in the protein"},
        {"invert the selection", "select atoms not in it"},
        {"view from the top", "look along the y axis"},
        {"turn x 90", "turn the view 90 degrees about x"},
        {"centre on the ligand", "look at the ligand"},
        {"take a picture", "export the figure"},
        {"save figure.png", "export the figure as png"},
        {"load 1abc from the pdb", "load 1abc"},
        {"show residues 10-20 as sticks", "show residues from 10 to 20 as sticks"},
        {"select lys42 and his57", "select residue 42 named LYS and residue 57 named HIS"},
        {"distance between the ligand and residue 42", "measure the distance between the ligand and residue 42"},
        {"show hydrogen bonds between the ligand and the protein",
         "measure hydrogen bonds between the ligand and the protein"},
        {"compare A and B", "compare A to B"},
        {"show 42", "show residue 42"},
    };
    // The helper's AssertionResult carries a message quoting the texts that disagree, so nothing
    // is streamed here, and EXPECT lets the remaining rows run after one fails.
    for (const Case& c : cases) EXPECT_TRUE(holdsInBothLocales(c.line, c.canonical));
}

TEST(MainRoad, RefusalsThatTeachTheLanguage) {
    // An accepted line would come back as "parsed as: " plus its canonical text and fail the
    // comparison. Adjacent literals join without a separator, so the trailing spaces are part of
    // the message.
    EXPECT_EQ(errorOf("zoom in"),
              "QUIB's camera sentences are absolute, so \"zoom in\" has no size. Say \"zoom the view to <N> "
              "angstroms\" \u2014 a script has to be able to reproduce the figure, and a relative step only means "
              "something if you know where the camera was.");
    // The table above accepts "show hydrogen bonds between the ligand and the protein" because it
    // names both sides; this line names neither.
    EXPECT_EQ(errorOf("display hbonds"),
              "\"display hbonds\" names a measurement without the two things it is between, and QUIB will not "
              "choose them. Say \"measure hydrogen bonds between <this> and <that>\" \u2014 for example `measure "
              "hydrogen bonds between the ligand and the protein`. The dashed lines are drawn and the criteria that "
              "produced them travel with the figure.");
}
