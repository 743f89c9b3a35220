/*
 * Checks the table that turns a space group name into its list of symmetry operators. The key list
 * pins which names exist and in what order, and the group test proves that each list is closed
 * under composition and laid out in blocks. Written-out rows and sets of equal names then tie
 * particular keys to particular lists. The last test covers the way from a name as typed to its
 * key, and the error for a name the table doesn't have. Names can share one stored list, so lists
 * are told apart by the address of their data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBData/Geometry/SpaceGroupTable.hpp"
#include "QUIBData/Geometry/Symop.hpp"

using namespace quib;

namespace {

// The table's keys as the standard settings' names give them, in ascending text order.
const char* const allKeys = R"keys(
-A1 -A2 -A22 -A22A -A22AB -A22B -A2A -A2A2 -A2A2A -A2A2B -A2AB -A2AB2AB -A2AB2B -A2B2B -A2Y -A2YA -A2YAB -B1 -B2
-B22 -B22A -B22AB -B22B -B2A2 -B2AB -B2AB2 -B2AB2B -B2B -B2B2 -B2B2AB -B2B2B -B2X -B2XAB -B2XB -C1 -C22 -C22C
-C2A2 -C2A2A -C2A2AC -C2A2C -C2AC2 -C2AC2AC -C2C2 -C2C2C -C2X -C2XAC -C2XC -C2Y -C2YAC -C2YC -F1 -F22 -F223
-F2UV2VW -F2UV2VW3 -F2Y -F42 -F423 -F4A23 -F4UD2VW3 -F4VW2VW3 -I1 -I2 -I22 -I223 -I22A -I22B -I22C -I2A -I2A2
-I2A2A -I2A2B -I2B -I2B2 -I2B2B -I2B2C -I2B2C3 -I2C2 -I2C2C -I2X -I2XB -I2XC -I2Y -I2YA -I2YC -I4 -I42 -I423
-I42C -I4AD -I4BD2 -I4BD2C -I4BD2C3 -P1 -P2 -P22 -P223 -P22A -P22AB -P22AC -P22B -P22BC -P22C -P22N -P2A -P2A2
-P2A2A -P2A2AB -P2A2AC -P2A2B -P2A2BC -P2A2C -P2A2N -P2AB -P2AB2 -P2AB2A -P2AB2AB -P2AB2AC -P2AB2B -P2AB2BC
-P2AB2BC3 -P2AB2C -P2AB2N -P2AC -P2AC2 -P2AC2A -P2AC2AB -P2AC2AB3 -P2AC2AC -P2AC2B -P2AC2BC -P2AC2C -P2AC2N -P2B
-P2B2 -P2B2A -P2B2AB -P2B2AC -P2B2B -P2B2BC -P2B2C -P2B2N -P2BC -P2BC2 -P2BC2A -P2BC2AB -P2BC2AC -P2BC2B
-P2BC2BC -P2BC2C -P2BC2N -P2C -P2C2 -P2C2A -P2C2AB -P2C2AC -P2C2B -P2C2BC -P2C2C -P2C2N -P2N -P2N2 -P2N2A
-P2N2AB -P2N2AC -P2N2B -P2N2BC -P2N2C -P2N2N -P2X -P2XA -P2XAB -P2XAC -P2XB -P2XBC -P2XC -P2XN -P2Y -P2YA -P2YAB
-P2YAC -P2YB -P2YBC -P2YC -P2YN -P3 -P3* -P3*2 -P3*2N -P32 -P32" -P32"C -P32C -P4 -P42 -P423 -P42AB -P42C -P42N
-P4A -P4A2A -P4A2AC -P4A2B -P4A2BC -P4A2BC3 -P4AC2A -P4AC2AC -P4AC2B -P4AC2BC -P4BC -P4BC2BC3 -P4C -P4C2 -P4C2AB
-P4C2C -P4N23 -P4N2N -P6 -P62 -P62C -P6C -P6C2 -P6C2C -R3 -R32" -R32"C A-1 A-2 A-2-2 A-22 A-22A A-2A A-2A-2A
A-2A2 A-2A2A A-2AB A-2AB-2AB A-2B-2B A-2Y A-2YA A-2YAB A1 A112 A112/A A112/M A112/N A11A A11M A11N A12/A1 A12/M1
A12/N1 A121 A1A1 A1M1 A1N1 A2 A2-2 A2-2A A2-2AB A2-2B A2/A A2/M A2/N A2122 A21AM A21MA A22 A22-1AB A222 A2A2A
A2AA A2MM A2Y AA ABA2 ABAA ABAA:1 ABAA:2 ABAM ABM2 ABMA ABMM AC2A AC2M ACAA ACAA:1 ACAA:2 ACAM ACMM AM AM2A AM2M
AMA2 AMAA AMAM AMM2 AMMA AMMM AN B-1 B-2 B-2-2 B-2-2B B-22 B-2A2 B-2AB B-2AB2 B-2B B-2B-2 B-2B-2B B-2B2 B-2X
B-2XAB B-2XB B1 B112 B112/B B112/M B112/N B11B B11M B11N B121 B1211 B2 B2-2 B2-2A B2-2AB B2-2B B2/B11 B2/M11
B2/N11 B21 B211 B22 B22-1AB B2212 B222 B22B B2CB B2CM B2MB B2MM B2X B2Y B2YB BB11 BB21M BB2B BBA2 BBAB BBAB:1
BBAB:2 BBCB BBCB:1 BBCB:2 BBCM BBM2 BBMB BBMM BM11 BM21B BM2M BMA2 BMAB BMAM BMCM BMM2 BMMB BMMM BN11 C-1 C-2-2
C-22 C-2A-2A C-2A2 C-2AC-2AC C-2AC2 C-2C-2C C-2C2 C-2X C-2XAC C-2XC C-2Y C-2YAC C-2YC C-42 C-42B C-42M C-42YA C1
C112 C1121 C12/C1 C12/M1 C12/N1 C121 C1211 C1C1 C1M1 C1N1 C2 C2-2 C2-2C C2/C C2/C11 C2/M C2/M11 C2/N C2/N11 C21
C211 C22 C22-1AC C222 C2221 C2221A) C222A C2AB2B C2AC2 C2C C2C-2 C2C-2C C2C2 C2CB C2CM C2MB C2MM C2X C2Y C2YB
C42 C422 C4221 C4A2 CC CC11 CC2A CC2M CCC2 CCCA CCCA:1 CCCA:2 CCCB CCCB:1 CCCB:2 CCCM CCM21 CCMB CCMM CM CM11
CM2A CM2M CMC21 CMCA CMCM CMM2 CMMA CMMB CMMM CN CN11 F-1 F-2-2 F-22 F-2D-2D F-2D2 F-2Y F-2YUW F-423 F-43C F-43M
F-4A23 F1 F12/M1 F121 F1D1 F1M1 F2 F2-2 F2-2D F2/M F22 F22-1D F222 F222A F223 F223-1D F22C F23 F2DD F2MM F2Y
F4/MMM F4132 F42 F422 F423 F432 F4D23 F4D23-1AD F4D23-1D FD FD-3 FD-3:1 FD-3:2 FD-3C FD-3C:1 FD-3C:2 FD-3M
FD-3M:1 FD-3M:2 FD2D FDD2 FDDD FDDD:1 FDDD:2 FM FM-3 FM-3C FM-3M FM2M FMM2 FMMM H-3 H-3C H-3M H3 H32 H3C H3M I-1
I-2 I-2-2 I-22 I-2A I-2A-2A I-2A2 I-2B I-2B-2B I-2B2 I-2C-2C I-2C2 I-2X I-2XB I-2XC I-2Y I-2YA I-2YC I-4 I-4-2
I-4-2C I-42 I-423 I-42BW I-42D I-42M I-43D I-43M I-4BD2C3 I-4C2 I-4M2 I1 I112 I112/A I112/B I112/M I11A I11B
I11M I12/A1 I12/C1 I12/M1 I121 I1211 I1A1 I1C1 I1M1 I2 I2-2 I2-2A I2-2B I2-2C I2/A I2/B11 I2/C I2/C11 I2/M
I2/M11 I21 I211 I212121 I213 I22 I222 I222A I223 I23 I23A I2AB2BC I2AB2BC3 I2B2C I2B2C3 I2CB I2CM I2MB I2MM I2X
I2Y I2YB I4 I4-2 I4-2C I4/M I4/MCM I4/MMM I41 I41/A I41/A:1 I41/A:2 I41/ACD I41/ACD:1 I41/ACD:2 I41/AMD
I41/AMD:1 I41/AMD:2 I4122 I4132 I41CD I41MD I42 I422 I423 I432 I4BD2C3 I4BW I4BW-1BW I4BW-2 I4BW-2C I4BW2AW-1BW
I4BW2BW I4BW2BW-1BW I4CM I4MM IA IA-3 IA-3D IB11 IBA2 IBAM IBCA IBM2 IBMM IC IC11 IC2A IC2M ICAB ICMA ICMM IM
IM-3 IM-3M IM11 IM2A IM2M IMA2 IMAM IMCB IMCM IMM2 IMMA IMMB IMMM P-1 P-2 P-2-2 P-2-2B P-2-2BC P-22 P-22A P-22AC
P-2A P-2A-2A P-2A-2AB P-2A2 P-2A2A P-2AB P-2AB-2 P-2AB-2AB P-2AB2 P-2AB2AB P-2AC-2AC P-2AC-2N P-2AC2 P-2AC2A
P-2B P-2B-2 P-2B-2B P-2B2 P-2B2A P-2BC-2BC P-2BC-2C P-2BC2 P-2BC2A P-2C-2C P-2C2 P-2N-2AC P-2N-2N P-2N2 P-2N2A
P-2X P-2XB P-2XBC P-2XC P-2Y P-2YA P-2YAC P-2YC P-3 P-31C P-31M P-3C1 P-3M1 P-4 P-4-2 P-4-2AB P-4-2C P-4-2N P-42
P-421C P-421M P-423 P-42AB P-42C P-42M P-42N P-43M P-43N P-4B2 P-4C2 P-4M2 P-4N2 P-4N23 P-6 P-6-2 P-62 P-62C
P-62M P-6C-2C P-6C2 P-6M2 P1 P112 P112/A P112/B P112/M P112/N P1121 P1121/A P1121/B P1121/M P1121/N P11A P11B
P11M P11N P12/A1 P12/C1 P12/M1 P12/N1 P121 P121/A1 P121/C1 P121/M1 P121/N1 P1211 P1A1 P1C1 P1M1 P1N1 P2 P2-2
P2-2A P2-2AB P2-2AC P2-2B P2-2BC P2-2C P2-2N P2/A P2/B11 P2/C P2/C11 P2/M P2/M11 P2/N P2/N11 P21 P21/A P21/B11
P21/C P21/C11 P21/M P21/M11 P21/N P21/N11 P211 P2111 P21212 P21212(A) P212121 P2122 P21221 P213 P21AB P21AM
P21CA P21CN P21MA P21MN P21NB P21NM P22 P22-1AB P22-1AC P22-1BC P22-1N P2212 P22121 P222 P2221 P223 P223-1N
P22AB P22AB-1AB P22B P23 P2A2A P2AA P2AB2A P2AC-2 P2AC2AB P2AC2AB3 P2AC2AC P2AC2AC-1AC P2AN P2BC-2BC P2BC2
P2BC2-1BC P2C P2C-2 P2C-2AB P2C-2AC P2C-2B P2C-2C P2C-2N P2C2 P2CB P2CM P2MB P2MM P2NA P2NN P2X P2XA P2Y P2YB P3
P3* P3*-2 P3*-2N P3*2 P3-2 P3-2" P3-2"C P3-2C P31 P3112 P312 P312" P312(004) P3121 P31C P31M P32 P32" P321 P3212
P322" P322(002) P3221 P3C1 P3M1 P4 P4-2 P4-2AB P4-2C P4-2N P4/M P4/MBM P4/MCC P4/MMM P4/MNC P4/N P4/N:1 P4/N:2
P4/NBM P4/NBM:1 P4/NBM:2 P4/NCC P4/NCC:1 P4/NCC:2 P4/NMM P4/NMM:1 P4/NMM:2 P4/NNC P4/NNC:1 P4/NNC:2 P41 P41212
P4122 P4132 P42 P42-1AB P42-1N P42/M P42/MBC P42/MCM P42/MMC P42/MNM P42/N P42/N:1 P42/N:2 P42/NBC P42/NBC:1
P42/NBC:2 P42/NCM P42/NCM:1 P42/NCM:2 P42/NMC P42/NMC:1 P42/NMC:2 P42/NNM P42/NNM:1 P42/NNM:2 P4212 P422 P42212
P42212A P4222 P423 P423-1N P4232 P42BC P42CM P42MC P42NM P43 P432 P43212 P4322 P4332 P4AB-1AB P4AB2AB
P4AB2AB-1AB P4AB2N-1AB P4ABW2NW P4ACD2AB3 P4BC2A P4BD2AB3 P4BM P4C P4C-2 P4C-2AB P4C-2C P4C2 P4CC P4CW P4CW2C
P4MM P4N-1N P4N-2N P4N2-1N P4N23 P4N23-1N P4N2AB-1N P4N2C-1N P4N2N P4N2N-1N P4NC P4NW2ABW P4W P4W2C P6 P6-2
P6-2C P6/M P6/MCC P6/MMM P61 P612(005) P6122 P62 P622 P622(004) P6222 P63 P63/M P63/MCM P63/MMC P6322 P63CM
P63MC P64 P642(002) P6422 P65 P652(001) P6522 P6C P6C-2 P6C-2C P6C2C P6CC P6MM PA PA-3 PB11 PB21A PB21M PB2B
PB2N PBA2 PBAA PBAB PBAM PBAN PBAN:1 PBAN:2 PBC21 PBCA PBCB PBCM PBCN PBM2 PBMA PBMB PBMM PBMN PBN21 PBNA PBNB
PBNM PBNN PC PC11 PC21B PC21N PC2A PC2M PCA21 PCAA PCAB PCAM PCAN PCC2 PCCA PCCB PCCM PCCN PCM21 PCMA PCMB PCMM
PCMN PCN2 PCNA PCNA:1 PCNA:2 PCNB PCNM PCNN PM PM-3 PM-3M PM-3N PM11 PM21B PM21N PM2A PM2M PMA2 PMAA PMAB PMAM
PMAN PMC21 PMCA PMCB PMCM PMCN PMM2 PMMA PMMB PMMM PMMN PMMN:1 PMMN:2 PMN21 PMNA PMNB PMNM PMNM:1 PMNM:2 PMNN PN
PN-3 PN-3:1 PN-3:2 PN-3M PN-3M:1 PN-3M:2 PN-3N PN-3N:1 PN-3N:2 PN11 PN21A PN21M PN2B PN2N PNA21 PNAA PNAB PNAM
PNAN PNC2 PNCA PNCB PNCB:1 PNCB:2 PNCM PNCN PNM21 PNMA PNMB PNMM PNMM:1 PNMM:2 PNMN PNN2 PNNA PNNB PNNM PNNN
PNNN:1 PNNN:2 R-3 R-3:H R-3:R R-3C R-3C:H R-3C:R R-3M R-3M:H R-3M:R R3 R3-2" R3-2"C R32 R32" R32:H R32:R R3:H
R3:R R3C R3C:H R3C:R R3M R3M:H R3M:R
)keys";

// Gives a whole list as one text, so that two names can be compared by content and order in a
// single check. A name without a list gives "(none)", which two unknown names would share, so a
// test comparing names must first rule that out.
std::string joined(std::string_view key) {
    const auto triplets = SpaceGroupTable::triplets(key);
    if (!triplets) return "(none)";
    std::string out;
    for (std::string_view t : *triplets) out += (out.empty() ? "" : "; ") + std::string(t);
    return out;
}

// An operator as whole numbers: the nine coefficients, then the translations in twelfths.
using Whole = std::array<int, 12>;
// Whole numbers make operators exact to compare and let them be ordered in a std::set. For
// example, -x,y+1/2,-z becomes -1,0,0, 0,1,0, 0,0,-1 and then 0,6,0, since a half is six twelfths.
Whole whole(const Symop& op) {
    Whole w{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) w[3 * i + j] = int(op.rows[i][j]);
        w[9 + i] = int(op.translation[i].twelfths());
    }
    return w;
}

// Two operators with equal rows differ at most by a translation. Exact comparison of the doubles
// works because the coefficients are whole numbers.
bool sameRows(const Symop& a, const Symop& b) { return a.rows == b.rows; }

} // namespace

TEST(SpaceGroupTable, HoldsExactlyTheStandardKeysInTextOrder) {
    std::vector<std::string> expected;
    std::istringstream in(allKeys);
    // Reading by >> splits at blanks and line breaks alike, so the line layout of the key text has
    // no meaning; a key itself can't contain a blank.
    for (std::string k; in >> k;) expected.push_back(k);
    // Guards the written list itself: a key lost or split in an edit of the text shows here,
    // before the table is compared.
    ASSERT_EQ(expected.size(), 1184u);
    std::vector<std::string> keys;
    for (const auto& [key, triplets] : SpaceGroupTable::operators()) keys.emplace_back(key);
    // Comparing vectors tests the order as well as the content, so a key added to the table must
    // also go into the text at its sorted place.
    EXPECT_EQ(keys, expected);
    std::set<const std::string_view*> lists;
    // Counts lists by where their data lies, not by what they say. Names of one setting point to
    // the same storage, and a second copy of an equal list would raise the number.
    for (const auto& [key, triplets] : SpaceGroupTable::operators()) lists.insert(triplets.data());
    EXPECT_EQ(lists.size(), 560u);
}

TEST(SpaceGroupTable, EveryListIsAGroupInCentringBlocks) {
    std::set<const std::string_view*> seen;
    std::size_t centrosymmetric = 0;
    for (const auto& [key, triplets] : SpaceGroupTable::operators()) {
        // A list reached through several names is checked once, under the first of them; this
        // spares repeating the costly pairwise test below.
        if (!seen.insert(triplets.data()).second) continue;
        SCOPED_TRACE(std::string(key));
        std::vector<Symop> ops;
        for (std::string_view t : triplets) ops.push_back(Symop::parse(t));
        // The steps below build on the identity being first: ops[0] stands for it, and the first
        // operator of each block is then a bare centring vector.
        ASSERT_EQ(triplets.front(), "x,y,z");
        std::set<Whole> members;
        for (const Symop& op : ops) members.insert(whole(op));
        // The set drops repeats, so a smaller size reveals them. The order of the group and the
        // block layout below would mean nothing with duplicates in the list.
        ASSERT_EQ(members.size(), ops.size()) << "an operator is listed twice";
        // Closure over every ordered pair, since composition depends on the order. Translations
        // must come back reduced to one cell: -x,y+1/2,-z applied twice adds 6 + 6 = 12 twelfths
        // along y, which has to read as 0 to match x,y,z. The largest lists, with 192 operators,
        // need 36864 compositions.
        for (const Symop& a : ops)
            for (const Symop& b : ops)
                ASSERT_TRUE(members.count(whole(a.composed(b)))) << a.triplet() << " after " << b.triplet();

        // The order is the point group's times the centring vectors', and the
        // list is the primitive part once per centring vector.
        std::set<std::array<std::array<double, 3>, 3>> rotations;
        // Only the rows go in, so operators that differ by a centring vector fall together. C2 has
        // four operators but two distinct sets of rows, which makes its primitive part 2.
        for (const Symop& op : ops) rotations.insert(op.rows);
        const std::size_t primitive = rotations.size();
        // Counts the operators with the identity's rows, the identity included. For C2 these are
        // x,y,z and x+1/2,y+1/2,z, so there are 2 centrings, and 2 times 2 gives its four
        // operators.
        const std::size_t centrings =
            std::size_t(std::count_if(ops.begin(), ops.end(), [&](const Symop& op) { return sameRows(op, ops[0]); }));
        // The only orders that the 32 crystallographic point groups have.
        const std::vector<std::size_t> pointGroupOrders{1, 2, 3, 4, 6, 8, 12, 16, 24, 48};
        EXPECT_TRUE(std::count(pointGroupOrders.begin(), pointGroupOrders.end(), primitive)) << primitive;
        // Must hold before the loops below, which index the list as centring times primitive size
        // plus position and would otherwise run past its end.
        ASSERT_EQ(ops.size(), primitive * centrings);
        for (std::size_t c = 0; c < centrings; ++c)
            for (std::size_t i = 0; i < primitive; ++i) {
                // Operator i of block c. R3 has blocks of three, so c = 1 and i = 1 is the fifth
                // entry, -y+2/3,x-y+1/3,z+1/3, which has the rows of the second, -y,x-y,z.
                const Symop& op = ops[c * primitive + i];
                ASSERT_TRUE(sameRows(op, ops[i])) << op.triplet();
                // The shift from the first block must equal the block's centring vector. Adding 12
                // before the remainder keeps it from going negative: where a half is added to a
                // half, the stored value is 0, and (0 - 6 + 12) % 12 gives back 6.
                for (std::size_t a = 0; a < 3; ++a)
                    ASSERT_EQ((op.translation[a].twelfths() - ops[i].translation[a].twelfths() + 12) % 12,
                              ops[c * primitive].translation[a].twelfths())
                        << op.triplet();
            }
        // With a centre of symmetry, the second half is the inversion applied to the first.
        const Symop& middle = ops[primitive / 2];
        const std::array<std::array<double, 3>, 3> inversion{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
        // Only the rows are compared, so an inversion with a translation, its centre away from the
        // origin, counts too. A list with some other operator in the middle is passed over, not
        // failed, which is why the matches are counted.
        if (primitive > 1 && middle.rows == inversion) {
            ++centrosymmetric;
            for (std::size_t i = 0; i < primitive / 2; ++i)
                EXPECT_EQ(ops[primitive / 2 + i], middle.composed(ops[i])) << ops[i].triplet();
        }
    }
    EXPECT_GT(centrosymmetric, 100u); // the inversion rule was put to the test
}

TEST(SpaceGroupTable, RowsAsTabulated) {
    // The operators are written in the form that joined returns, so a change in their order fails
    // just as a changed operator does.
    struct Case {
        std::string key, operators;
    };
    const std::vector<Case> cases = {
        {"P1", "x,y,z"},
        {"P21", "x,y,z; -x,y+1/2,-z"},
        {"C2", "x,y,z; -x,y,-z; x+1/2,y+1/2,z; -x+1/2,y+1/2,-z"},
        {"P212121", "x,y,z; -x+1/2,-y,z+1/2; x+1/2,-y+1/2,-z; -x,y+1/2,-z+1/2"},
        {"P21/C", "x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2"},
        {"P43212", "x,y,z; -y+1/2,x+1/2,z+3/4; -x,-y,z+1/2; y+1/2,-x+1/2,z+1/4; x+1/2,-y+1/2,-z+1/4; -y,-x,-z+1/2; "
                   "-x+1/2,y+1/2,-z+3/4; y,x,-z"},
        {"R3:R", "x,y,z; z,x,y; y,z,x"},
        // Names that two groups share hold the one they are best known by.
        {"P42", "x,y,z; -y,x,z+1/2; -x,-y,z; y,-x,z+1/2"},
        {"P32", "x,y,z; -y,x-y,z+2/3; -x+y,-x,z+1/3"},
        {"P62", "x,y,z; x-y,x,z+1/3; -y,x-y,z+2/3; -x,-y,z; -x+y,-x,z+1/3; y,-x+y,z+2/3"},
        {"P2", "x,y,z; -x,y,-z"},
        {"R3", "x,y,z; -y,x-y,z; -x+y,-x,z; x+2/3,y+1/3,z+1/3; -y+2/3,x-y+1/3,z+1/3; -x+y+2/3,-x+1/3,z+1/3; "
               "x+1/3,y+2/3,z+2/3; -y+1/3,x-y+2/3,z+2/3; -x+y+1/3,-x+2/3,z+2/3"},
        {"R32", "x,y,z; z,x,y; y,z,x; -y,-x,-z; -x,-z,-y; -z,-y,-x"},
    };
    for (const Case& c : cases) EXPECT_EQ(joined(c.key), c.operators) << c.key;
}

TEST(SpaceGroupTable, NamesOfOneSettingShareOneList) {
    // Each set mixes short, full and Hall names of one setting. Bare rhombohedral names follow no
    // single rule: R3 equals R3:H, while R32, R-3, R3M, R3C, R-3M and R-3C equal the form with :R.
    // The bare PNNN and I41/A equal the form with :1.
    const std::vector<std::vector<std::string>> sets = {
        {"P21", "P1211", "P2YB"},   {"P2", "P121", "P2Y"},
        {"C2", "C121", "C2Y"},      {"P42", "P4C"},
        {"P4MM", "P4-2"},           {"P321", "P32\""},
        {"P31M", "P3-2"},           {"P3112", "P312(004)"},
        {"P3212", "P322(002)"},     {"P6122", "P612(005)"},
        {"P6222", "P622(004)"},     {"P6422", "P642(002)"},
        {"P6522", "P652(001)"},     {"R3", "R3:H", "H3"},
        {"R32:H", "H32", "R32\""},  {"R32", "R32:R", "P3*2"},
        {"R-3", "R-3:R", "-P3*"},   {"R3M", "R3M:R", "P3*-2"},
        {"R3C", "R3C:R", "P3*-2N"}, {"R-3M", "R-3M:R"},
        {"R-3C", "R-3C:R"},         {"R3:R", "P3*"},
        {"PNNN", "PNNN:1"},         {"I41/A", "I41/A:1", "I4BW-1BW"},
        {"I41/A:2", "-I4AD"},       {"FD-3M:2", "-F4VW2VW3"},
        {"P21212(A)", "P2AB2A"},    {"C2221A)", "C2AC2"},
    };
    for (const auto& names : sets) {
        // Without this, a set in which no name is known would pass, as they would all give
        // "(none)".
        ASSERT_NE(joined(names[0]), "(none)") << names[0];
        for (const std::string& name : names) EXPECT_EQ(joined(name), joined(names[0])) << name;
    }
    // With its blanks removed, the Hall symbol P 4 2 of P422 reads the same as P42, and P 3 2, P 6
    // 2 and P 2 collide likewise with P32, P62 and P2. These checks hold the short key to the
    // other group of each pair.
    EXPECT_NE(joined("P42"), joined("P422"));
    EXPECT_NE(joined("P32"), joined("P312"));
    EXPECT_NE(joined("P62"), joined("P622"));
    EXPECT_NE(joined("P2"), joined("P112"));
    // Bare R3 has the nine operators on hexagonal axes, whereas bare R32 has the six on
    // rhombohedral axes, so the two must differ from opposite partners.
    EXPECT_NE(joined("R3"), joined("R3:R"));
    EXPECT_NE(joined("R32"), joined("H32"));
}

TEST(SpaceGroupTable, NamesAreNormalisedBeforeLookUp) {
    struct Case {
        std::string name, key;
    };
    const std::vector<Case> cases = {
        {"p 1 21 1", "P1211"},
        {"R 3 :H", "R3:H"},
        {"P 21 21 2 (a)", "P21212(A)"},
        {" P\t21\n21\r\n21 ", "P212121"},
        {"P\u00A021\u200321\u300021", "P212121"},
        {"fd-3m:2", "FD-3M:2"},
        {"P 3 2\"", "P32\""},
    };
    for (const Case& c : cases) EXPECT_EQ(SpaceGroupTable::normalise(c.name), c.key) << c.name;

    // The raw name goes straight in, which shows that the look-up normalises by itself. The Hall
    // symbol two lines down reaches the same list.
    const std::string four = joined("P 21 21 21");
    EXPECT_EQ(joined("p212121"), four);
    EXPECT_EQ(joined("P 2ac 2ab"), four);
    // Four operators, not the eight of P422, confirm which of the two groups the key stands for.
    EXPECT_EQ(Symop::operators("P 42").size(), 4u);
    // The 48 operations of the point group times the 4 centring vectors of an F lattice.
    EXPECT_EQ(Symop::operators("F m -3 m").size(), 192u);
    // The table answers an unknown name with an empty result, whereas Symop::operators throws for
    // the same name.
    EXPECT_FALSE(SpaceGroupTable::triplets("Q 1"));
    try {
        Symop::operators("Q 1");
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no error";
    } catch (const SymopError& e) {
        // The error keeps the name as typed, with its blank, and not the key Q1 that was looked
        // up.
        EXPECT_EQ(e, SymopError::unknownSpaceGroup("Q 1"));
        EXPECT_EQ(e.description(), "QUIB carries no operators for space group `Q 1`");
    }
}
