/*
 * Checks how a style sheet travels from JSON text to statements that are ready to run. The first
 * tests work in memory: they decode and encode sheets, validate their statements, and turn the
 * object of a `use` line into a plain name. The StyleFolders tests then write real files into two
 * temporary folders and look sheets up through StyleSheetStore, where the order of the folders
 * decides which sheet wins. The last test leaves the temporary folders aside and holds the sheets
 * in the repository to the same decoding and validation, starting from the names the menus use.
 */
#include "QUIBStyle/Look/StyleSheet.hpp"

#include <gtest/gtest.h>

#include "QUIBCore/Files.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;

// Pastes its arguments in without escaping, so an id or name holding a quote or backslash would
// break the JSON. `statements` goes in raw, which lets a caller pass a whole list such as `[]`.
// The closing brace is the last character, and the size and nesting test relies on that to insert
// text before it.
std::string sheetJSON(std::string_view id, std::string_view name,
                      std::string_view statements = R"(["colour the protein by chain"])") {
    return R"({"id": ")" + std::string(id) + R"(", "name": ")" + std::string(name) +
           R"(", "version": "1", "statements": )" + std::string(statements) + "}";
}

// A working directory and a bundle folder of its own, removed afterwards.
class StyleFolders : public ::testing::Test {
protected:
    // The random number in the folder name keeps test runs that share a temporary directory out of
    // each other's files.
    StyleFolders()
        : root(fs::temp_directory_path() / ("quib-styles-" + std::to_string(std::random_device{}()))),
          working(root / "work"), bundle(root / "bundle") {}
    // Only the two `styles` folders are asked for; create_directories makes `root`, `work` and
    // `bundle` on the way.
    void SetUp() override {
        fs::create_directories(working / "styles");
        fs::create_directories(bundle / "styles");
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // look-up on the next line sees it whole. Binary mode keeps the byte count equal to the
    // string's size, which the 1 MB case depends on. The parent folder must already exist, since a
    // failed open is not reported here.
    static void write(const fs::path& path, std::string_view contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::vector<fs::path> folders() const { return StyleSheetStore::searchPaths(working, bundle); }

    // Members are initialised in the order declared, and `working` and `bundle` are built from
    // `root`, so `root` has to stay first.
    const fs::path root, working, bundle;
};

TEST(StyleSheet, DecodesTheFiveMembersAndRefusesMistypedDocuments) {
    const StyleSheet house("lab.house", "House", "2.1", "The Lab", {"colour the protein by chain", "show it"});
    // An empty `sheet` means that decode must refuse the document.
    struct Case {
        std::string name, json;
        std::optional<StyleSheet> sheet;
    };
    // An unknown member such as `extra` is ignored, and a publisher that is null or absent decodes
    // to none. A member of the wrong type refuses the whole document: one number among the
    // statements is enough, and so is a numeric publisher even though that member is optional.
    // Member names are matched by case, so `Id` counts as a missing `id`.
    const Case cases[] = {
        {"complete",
         R"({"id":"lab.house","name":"House","version":"2.1","publisher":"The Lab",)"
         R"("statements":["colour the protein by chain","show it"],"extra":[1,2]})",
         house},
        {"null publisher", R"({"id":"a","name":"b","version":"1","publisher":null,"statements":[]})",
         StyleSheet("a", "b", "1", std::nullopt, {})},
        {"no publisher", sheetJSON("a", "b"), StyleSheet("a", "b", "1", std::nullopt, {"colour the protein by chain"})},
        {"numeric version", R"({"id":"a","name":"b","version":1,"statements":[]})", std::nullopt},
        {"missing id", R"({"name":"b","version":"1","statements":[]})", std::nullopt},
        {"number among statements", R"({"id":"a","name":"b","version":"1","statements":["show it",3]})", std::nullopt},
        {"statements not a list", R"({"id":"a","name":"b","version":"1","statements":"show it"})", std::nullopt},
        {"numeric publisher", R"({"id":"a","name":"b","version":"1","publisher":7,"statements":[]})", std::nullopt},
        {"Id in capitals", R"({"Id":"a","name":"b","version":"1","statements":[]})", std::nullopt},
        {"a list", "[]", std::nullopt},
        {"not JSON", "id: a", std::nullopt},
        {"cut short", R"({"id":"a","name":"b")", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(StyleSheet::decode(c.json), c.sheet) << c.name;

    // Comparing whole sheets after a round trip covers the five members at once, here with a
    // publisher and below without one.
    EXPECT_EQ(StyleSheet::decode(house.encoded()), house);
    const StyleSheet unpublished("é", "ünïcode — “quoted”", "0", std::nullopt, {});
    EXPECT_EQ(StyleSheet::decode(unpublished.encoded()), unpublished);
    // Neither the id nor the name contains this word, so finding it could only mean that the
    // member was written out for a sheet that has no publisher.
    EXPECT_EQ(unpublished.encoded().find("publisher"), std::string::npos);
}

TEST(StyleSheet, ValidationStopsAtTheFirstLineThatIsNoLook) {
    struct Case {
        std::vector<std::string> statements;
        std::optional<std::string> problem;
    };
    // The two mixed cases fix which line gets reported. With `xyzzy` first the parse error wins
    // although a good line follows, and with `load 1abc` first the unparsable second line is never
    // mentioned.
    const Case cases[] = {
        {{}, "a style sheet with no statements changes nothing"},
        {{"colour the protein by chain", "show the ligand as sticks", "label the ligand"}, std::nullopt},
        {{"colour the protein by chain", "hide the water"},
         "a style sheet may change how a figure looks, never what it shows \u2014 `hide` in: hide the water"},
        {{"xyzzy the protein", "colour the protein by chain"},
         "a style sheet cannot contain a line QUIB cannot parse: xyzzy the protein"},
        {{"load 1abc", "xyzzy the protein"},
         "a style sheet may change how a figure looks, never what it shows \u2014 `load` in: load 1abc"},
    };
    for (const Case& c : cases) {
        const StyleSheet sheet("id", "name", "1", std::nullopt, c.statements);
        // A sheet that validates must have no expected problem. If one throws unexpectedly,
        // value_or supplies "(valid)", so the failure prints both texts instead of throwing again
        // on an empty optional.
        try {
            sheet.validate();
            EXPECT_EQ(c.problem, std::nullopt);
        } catch (const StyleSheet::Problem& problem) {
            EXPECT_EQ(problem.description(), c.problem.value_or("(valid)"));
        }
    }

    // The second half replaces the parser with a function that gives a verb for each line, so the
    // order and number of questions can be recorded.
    std::vector<std::string> asked;
    const StyleSheet sheet("id", "name", "1", std::nullopt, {"a", "b", "c"});
    try {
        // The verb `show` is refused for "b" under the name `lookAt`, while "a" passes with
        // `show`. The return type is spelled out because the two string literals would otherwise
        // make the lambda return a plain pointer.
        sheet.validate([&](const std::string& line) -> std::optional<std::string> {
            asked.push_back(line);
            return line == "b" ? "lookAt" : "show";
        });
        // Reached only when validate returns without throwing; the macro records a failure and
        // does not throw itself.
        ADD_FAILURE() << "valid";
    } catch (const StyleSheet::Problem& problem) {
        EXPECT_EQ(problem, StyleSheet::Problem::changesWhatIsShown("b", "lookAt"));
    }
    // "c" is missing from the list because validation ends at the refusal of "b".
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
}

TEST(StyleSheet, StatementsGoOutParsedAndProvenanceNamesThePublisher) {
    // The middle line does not parse. Unlike validate, parsedStatements drops such a line without
    // complaint and keeps the others in order.
    const StyleSheet sheet("id", "House", "2.1", std::nullopt,
                           {"colour the protein by chain", "xyzzy the protein", "show the ligand as sticks"});
    std::vector<std::string> rendered;
    for (const Statement& s : sheet.parsedStatements()) rendered.push_back(s.render());
    EXPECT_EQ(rendered, (std::vector<std::string>{"colour the protein by chain", "show the ligand as sticks"}));

    EXPECT_EQ(sheet.provenanceLine(), "style sheet House 2.1");
    EXPECT_EQ(StyleSheet("id", "House", "2.1", "The Lab", {}).provenanceLine(), "style sheet House 2.1 \u00b7 The Lab");
}

TEST(StyleSheetStore, NameOfAUseObject) {
    // Surrounding space, a leading `the` and a trailing `style` are taken off whatever their case,
    // and the rest keeps its own case. In "the The x style Style" both articles go but only the
    // last `style`, leaving "x style". The words must stand alone, so "theme" and "house styles"
    // are untouched, and "the style" keeps `style` as its name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"house", "house"},
        {"  the house style\t", "house"},
        {"The Nature Style", "Nature"},
        {"the The x style Style", "x style"},
        {"  the style  ", "style"},
        {"theme", "theme"},
        {"house styles", "house styles"},
        {"", ""},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(StyleSheetStore::nameOf(text), name) << text;
}

TEST(StyleSheetStore, NamesThatReadAsPathsAreRefusedInWords) {
    // Two dots in a row are enough for a refusal even with no separator, as in "a..b", while the
    // single dot of "lab.house" below is allowed because ids are written that way.
    for (std::string_view name : {"../house", "/etc/house", "styles/house", "..", "a\\b", "~/house", "a..b"}) {
        const auto refusal = StyleSheetStore::refusalOf(name);
        // Has to be an ASSERT, since the next lines dereference the refusal.
        ASSERT_TRUE(refusal) << name;
        EXPECT_EQ(refusal->kind(), StyleSheet::Problem::Kind::unsafeName);
        EXPECT_EQ(refusal->description(), "a style sheet is found by its name, never by a path: " + std::string(name));
    }
    for (std::string_view name : {"house", "Nature 2026", "lab.house", "café"})
        EXPECT_EQ(StyleSheetStore::refusalOf(name), std::nullopt) << name;
}

TEST_F(StyleFolders, WorkingFolderFirstThenBundle) {
    EXPECT_EQ(StyleSheetStore::searchPaths(working, std::nullopt), (std::vector<fs::path>{working / "styles"}));
    EXPECT_EQ(folders(), (std::vector<fs::path>{working / "styles", bundle / "styles"}));
    // With no working folder given, the current directory stands in. Only the first entry is
    // compared, so the check does not depend on what follows it.
    EXPECT_EQ(StyleSheetStore::searchPaths(std::nullopt).front(), fs::current_path() / "styles");
}

TEST_F(StyleFolders, AWorkingFolderSheetShadowsTheBundlesAndUnusableFilesArePassedOver) {
    // Both this sheet and the bundle's `shipped` are named House. The request "house" must give
    // this one because its folder is searched first, yet "shipped" still reaches the other through
    // its id.
    write(working / "styles" / "mine.json", sheetJSON("mine", "House", R"(["show it"])"));
    write(bundle / "styles" / "shipped.json", sheetJSON("shipped", "House"));
    write(bundle / "styles" / "journal.json", sheetJSON("nature.2026", "Nature"));
    write(working / "styles" / "broken.json", "{ not json");
    // The extension is matched by case, so `.JSON` is passed over like `.txt`, although both files
    // hold well-formed sheets.
    write(working / "styles" / "loud.JSON", sheetJSON("loud", "Loud"));
    write(working / "styles" / "notes.txt", sheetJSON("notes", "Notes"));
    // A directory whose name ends in `.json` must be passed over without ending the search.
    fs::create_directories(working / "styles" / "folder.json");

    struct Case {
        std::string request;
        std::optional<std::string> id;
    };
    // A request matches an id or a name without regard to case: "nature" finds the sheet by name
    // and "Nature.2026" finds it by id.
    const Case cases[] = {
        {"house", "mine"},        {"HOUSE", "mine"},         {"nature", "nature.2026"}, {"Nature.2026", "nature.2026"},
        {"shipped", "shipped"},   {"loud", std::nullopt},    {"notes", std::nullopt},   {"broken", std::nullopt},
        {"folder", std::nullopt}, {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sheet = StyleSheetStore::find(c.request, folders());
        // Reducing both sides to an optional id lets one comparison cover the sheet that was found
        // and the one that was not.
        EXPECT_EQ(sheet ? std::optional(sheet->id) : std::nullopt, c.id) << c.request;
    }

    // Without a bundle only the working folder is read; a missing folder finds nothing and says nothing.
    EXPECT_EQ(StyleSheetStore::find("nature", StyleSheetStore::searchPaths(working, std::nullopt)), std::nullopt);
    EXPECT_EQ(StyleSheetStore::find("house", std::vector<fs::path>{root / "nowhere"}), std::nullopt);
    // The disk is read afresh on every look-up.
    fs::remove(working / "styles" / "mine.json");
    // With `mine` deleted, the same request now falls through to the bundle's House.
    EXPECT_EQ(StyleSheetStore::find("house", folders())->id, "shipped");
}

TEST_F(StyleFolders, AUsableSheetIsOneFoundThatPassesValidation) {
    write(working / "styles" / "house.json", sheetJSON("house", "House"));
    write(working / "styles" / "loud.json", sheetJSON("loud", "Loud", R"(["hide the water"])"));
    write(working / "styles" / "blank.json", sheetJSON("blank", "Blank", "[]"));
    write(working / "styles" / "odd.json", sheetJSON("odd", "Odd", R"(["xyzzy the protein"])"));
    // The first sheet of a name is the one `use` names, even when it fails and a later one would pass.
    write(working / "styles" / "shadow.json", sheetJSON("shadow", "Journal", R"(["load 1abc"])"));
    write(bundle / "styles" / "journal.json", sheetJSON("journal", "Journal"));

    // `found` is what find reports and `usable` is the id findUsable returns, so a row with true
    // and none is a sheet that exists but fails validation.
    struct Case {
        std::string request;
        bool found;
        std::optional<std::string> usable;
    };
    // The failing sheets fail for different reasons: `loud` hides something, `blank` has no
    // statements and `odd` has a line that does not parse. For "journal" the failing sheet in the
    // working folder hides the valid one in the bundle, so the result is none.
    const Case cases[] = {
        {"house", true, "house"},    {"loud", true, std::nullopt},    {"blank", true, std::nullopt},
        {"odd", true, std::nullopt}, {"journal", true, std::nullopt}, {"missing", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(StyleSheetStore::find(c.request, folders()).has_value(), c.found);
        const auto sheet = StyleSheetStore::findUsable(c.request, folders());
        EXPECT_EQ(sheet ? std::optional(sheet->id) : std::nullopt, c.usable);
    }
}

TEST_F(StyleFolders, FilesBeyondASheetsSizeOrNestingArePassedOverInWords) {
    // A sheet's own members are two levels deep; one it ignores may reach the
    // bound of 16, and one level more is not parsed.
    const auto withExtra = [](std::string_view id, std::size_t levels) {
        std::string json = sheetJSON(id, id);
        // Inserted just before the final brace, so the lists sit inside the sheet's own object.
        // That object is one level, so 15 brackets reach level 16 and 16 brackets reach level 17.
        json.insert(json.size() - 1, R"(, "extra": )" + std::string(levels, '[') + std::string(levels, ']'));
        return json;
    };
    const fs::path styles = working / "styles";
    write(styles / "deep.json", withExtra("deep", 15));
    write(styles / "deeper.json", withExtra("deeper", 16));
    // Read up to 1 MB: the bound itself is read, one byte more is judged from its size unread.
    std::string full = sheetJSON("full", "full");
    // Spaces inside the closing brace keep the JSON valid while bringing the text to exactly
    // 1048576 bytes. The size is read before the insertion, and it must be below the bound or the
    // unsigned subtraction would wrap.
    full.insert(full.size() - 1, std::string((1u << 20) - full.size(), ' '));
    write(styles / "full.json", full);
    // One trailing space makes 1048577 bytes of JSON that is still well formed, so size is the
    // only reason to refuse it.
    write(styles / "over.json", full + " ");

    EXPECT_EQ(StyleSheetStore::find("deep", folders())->id, "deep");
    EXPECT_EQ(StyleSheetStore::find("full", folders())->id, "full");
    std::vector<std::string> passedOver;
    // No sheet is called house, so the search goes through the whole folder and meets both files
    // it has to pass over.
    EXPECT_EQ(StyleSheetStore::findUsable("house", folders(), &passedOver), std::nullopt);
    // Directory iteration has no fixed order, so the messages are sorted to match `words`, where
    // "deeper" comes before "over".
    std::sort(passedOver.begin(), passedOver.end());
    const std::vector<std::string> words = {
        (styles / "deeper.json").string() +
            " is nested deeper than 16 levels; style sheets are read to a depth of 16",
        (styles / "over.json").string() + " is 1048577 bytes; style sheets are read up to 1048576 bytes",
    };
    EXPECT_EQ(passedOver, words);
    EXPECT_EQ(StyleSheetStore::notFound("house", {words[0]}), "No style sheet called house. Not read: " + words[0] + ".");
    EXPECT_EQ(StyleSheetStore::notFound("house", {}), "No style sheet called house.");
    // decode says so too, when asked.
    std::optional<std::string> refused;
    // decode is given text and no path, so its message says "this style sheet" where the store's
    // message names the file.
    EXPECT_EQ(StyleSheet::decode(withExtra("d", 16), &refused), std::nullopt);
    EXPECT_EQ(refused, "this style sheet is nested deeper than 16 levels; style sheets are read to a depth of 16");
}

TEST_F(StyleFolders, ANameCannotReachASheetOutsideTheFolders) {
    // A sheet whose own name is a path, and a sheet beside the styles folder.
    write(working / "styles" / "odd.json", sheetJSON("odd", "../house"));
    // This file is where "../house" would lead from the styles folder if the request were joined
    // to a path.
    write(working / "house.json", sheetJSON("house", "house"));
    // Kept in a named string because the loop below holds only a view of it.
    const std::string absolute = (working / "house").string();
    for (std::string_view name : {std::string_view("../house"), std::string_view("../house.json"),
                                  std::string_view("/"), std::string_view(absolute)})
        EXPECT_EQ(StyleSheetStore::find(name, folders()), std::nullopt) << name;
    // The sheet stays reachable by its id, although a request for its path-like name was refused
    // above.
    EXPECT_EQ(StyleSheetStore::find("odd", folders())->name, "../house");
}

// Every sheet the menus name ships in the repository's styles folder, valid,
// and so does every other sheet there.
TEST(ShippedStyleSheets, EverySheetTheMenusNameIsShippedAndValid) {
    // The styles folder is found by going two levels up from the fixtures path set at build time,
    // so moving the fixtures to another depth breaks this line.
    const fs::path shipped = fs::path(QUIB_TEST_FIXTURES).parent_path().parent_path() / "styles";
    std::set<std::string> named;
    std::vector<std::string> sentences = MenuCatalogue::examples();
    for (const MenuCommand& command : MenuCatalogue::all()) sentences.push_back(command.sentence);
    for (const std::string& sentence : sentences) {
        // Sentences that do not parse are skipped, and of the rest only `use` statements whose
        // object ends in " style" name a sheet. The set folds repeated names together.
        const auto statement = Canon::tryParse(sentence);
        if (statement && statement->verb == Verb::use && statement->object &&
            statement->object->text().ends_with(" style"))
            named.insert(StyleSheetStore::nameOf(statement->object->text()));
    }
    // Without this check an empty set would let the loop below pass without testing anything.
    ASSERT_FALSE(named.empty());
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        // Only the repository's folder is searched, so a sheet lying in the current directory
        // cannot satisfy the test.
        const auto sheet = StyleSheetStore::find(name, std::vector<fs::path>{shipped});
        ASSERT_TRUE(sheet);
        EXPECT_NO_THROW(sheet->validate());
    }
    std::int64_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        EXPECT_TRUE(entry.path().filename().string().ends_with(".json"));
        // Decoding each file directly also covers sheets that find would never return because an
        // earlier one has the same name.
        const auto sheet = StyleSheet::decode(files::readWhole(entry.path()));
        ASSERT_TRUE(sheet);
        EXPECT_NO_THROW(sheet->validate());
        // Each line is written as the language writes it back, so a rerun can tell it is already said.
        for (const std::string& line : sheet->statements())
            EXPECT_EQ(Canon::parse(line).render(ScriptLocale::enGB), line);
    }
    // Each menu name has already led to a sheet, so fewer files than names would mean that two
    // names share one sheet.
    EXPECT_GE(files, std::int64_t(named.size()));
}

} // namespace
} // namespace quib
