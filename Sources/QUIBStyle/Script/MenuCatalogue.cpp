/*
 * Builds the menus as trees of entries whose commands each carry a script sentence, then flattens
 * those trees into command lists, templates and labelled paths. Fixed trees are built once in
 * function-local statics and handed out as copies, while the Show tree is assembled on each call
 * because its style lists are generated. trees() is the common source for the flattening methods,
 * with the View commands added separately where they are wanted. Hashes for commands and entries
 * close the code.
 */
#include "QUIBStyle/Script/MenuCatalogue.hpp"

#include <functional>
#include <utility>

#include "QUIBCore/Text.hpp"

namespace quib {

// The parameters have the same names as the members, so inside the initialisers title and sentence
// mean the parameters, which are moved from. Code added to the body would need this-> to reach the
// member values.
MenuCommand::MenuCommand(std::string title, std::string sentence, std::optional<char> key, bool shift, bool option)
    : title(std::move(title)), sentence(std::move(sentence)), key(key), shift(shift), option(option) {}

// Each of the four factories fills just the fields its kind uses and leaves the rest at their
// defaults. Code that reads an entry must therefore look at the kind first.
MenuEntry MenuEntry::command(MenuCommand item) {
    MenuEntry e(Kind::command);
    e.item_ = std::move(item);
    return e;
}

MenuEntry MenuEntry::submenu(std::string title, std::vector<MenuEntry> entries) {
    MenuEntry e(Kind::submenu);
    e.title_ = std::move(title);
    e.entries_ = std::move(entries);
    return e;
}

MenuEntry MenuEntry::recipe(std::string title, std::vector<std::string> sentences) {
    MenuEntry e(Kind::recipe);
    e.title_ = std::move(title);
    e.sentences_ = std::move(sentences);
    return e;
}

MenuEntry MenuEntry::fillIn(std::string title, std::string templateText) {
    MenuEntry e(Kind::fillIn);
    e.title_ = std::move(title);
    e.template_ = std::move(templateText);
    return e;
}

// Flattens an entry depth first, in menu order. A fill-in gives nothing because its sentence still
// has a blank and cannot run as it stands; templates() returns those instead.
std::vector<MenuCommand> MenuEntry::commands() const {
    std::vector<MenuCommand> out;
    switch (kind_) {
    // The dereference relies on command() having set the item, so an entry of this kind must not
    // be made without one.
    case Kind::command: out.push_back(*item_); break;
    case Kind::submenu:
        // The recursive call returns a fresh vector, so moving out of it leaves the stored entries
        // untouched.
        for (const MenuEntry& e : entries_)
            for (MenuCommand& c : e.commands()) out.push_back(std::move(c));
        break;
    case Kind::recipe:
        // Steps are numbered from 1 in the title and get no shortcut key: the second step of
        // "Publication Figure" becomes "Publication Figure (2)" with the sentence "show the
        // protein as cartoon".
        for (std::size_t n = 0; n < sentences_.size(); ++n)
            out.emplace_back(title_ + " (" + std::to_string(n + 1) + ")", sentences_[n]);
        break;
    case Kind::fillIn: break;
    }
    return out;
}

// The counterpart of commands(): it collects the fill-in texts through nested submenus, and gives
// an empty list for commands and recipes.
std::vector<std::string> MenuEntry::templates() const {
    std::vector<std::string> out;
    if (kind_ == Kind::fillIn) out.push_back(template_);
    if (kind_ == Kind::submenu)
        for (const MenuEntry& e : entries_)
            for (std::string& t : e.templates()) out.push_back(std::move(t));
    return out;
}

namespace {

// The last argument is the shift flag. The option flag cannot be set through this helper;
// styleEntries() calls the MenuCommand constructor directly for that.
MenuEntry cmd(std::string title, std::string sentence, std::optional<char> key = std::nullopt, bool shift = false) {
    return MenuEntry::command(MenuCommand(std::move(title), std::move(sentence), key, shift));
}

MenuEntry sub(std::string title, std::vector<MenuEntry> entries) {
    return MenuEntry::submenu(std::move(title), std::move(entries));
}

// The static is built on the first call, which C++ makes thread-safe, and lives until the program
// ends, so the returned reference stays valid. The other built... functions that return references
// work the same way.
const std::vector<MenuEntry>& builtSelectTree() {
    // "Select None" is the entry with a shortcut here, 'a' with shift. A title ending in "…" marks
    // a fill-in, and "____" in its text is the blank.
    static const std::vector<MenuEntry> tree = {
        cmd("Select All", "select atoms"),
        cmd("Select None", "select nothing", 'a', true),
        sub("Polymer",
            {
                cmd("Protein", "select the protein"),
                cmd("Nucleic Acid", "select the nucleic acid"),
                cmd("Backbone", "select the backbone"),
                cmd("Sidechains", "select the sidechains"),
            }),
        sub("Secondary Structure",
            {
                cmd("Helices", "select the helices"),
                cmd("Sheets", "select the sheets"),
                cmd("Loops", "select the loops"),
            }),
        sub("Hetero",
            {
                cmd("Ligand", "select the ligand"),
                cmd("All Ligands", "select the ligands"),
                cmd("Water", "select water"),
                cmd("Metals", "select the metals"),
                cmd("Hydrogens", "select hydrogens"),
            }),
        sub("Chemistry",
            {
                cmd("Charged", "select the charged residues"),
                cmd("Acidic", "select the acidic residues"),
                cmd("Basic", "select the basic residues"),
                cmd("Polar", "select the polar residues"),
                cmd("Hydrophobic", "select the hydrophobic residues"),
                cmd("Aromatic", "select the aromatic residues"),
                cmd("Disulphides", "select the disulphides"),
            }),
        sub("Environment",
            {
                cmd("Buried", "select the buried residues"),
                cmd("Exposed", "select the exposed residues"),
                cmd("Residues within 4 Å of the Ligand", "select residues within 4 Å of the ligand"),
                cmd("Water within 3.5 Å of the Ligand", "select water within 3.5 Å of the ligand"),
            }),
        MenuEntry::fillIn("Residues with B-factor above…", "select residues with B-factor above ____"),
    };
    return tree;
}

// The Show menu's submenus after the two style lists.
const std::vector<MenuEntry>& builtShowRest() {
    // Sentences may repeat across submenus: "hide the map" stands under both Hide and Density.
    // Lists flattened from this tree keep both, so a sentence cannot serve as a unique key,
    // whereas the path labels differ. "Show Everything" is a direct command after the submenus.
    static const std::vector<MenuEntry> rest = {
        sub("Lighting",
            {
                cmd("Three Point", "show the protein with three point lighting"),
                cmd("Rim", "show the protein with rim lighting"),
                cmd("Dramatic", "show the protein with dramatic lighting"),
                cmd("Flat", "show the protein with flat lighting"),
                cmd("Ambient Occlusion", "show the protein with ambient occlusion"),
            }),
        sub("Decoration",
            {
                cmd("Shadows", "show the protein with shadows"),
                cmd("No Shadows", "show the protein without shadows"),
                cmd("Outlines", "show the protein with outlines"),
                cmd("Hatching", "show the protein with hatching"),
                cmd("Halftone", "show the protein with halftone"),
                cmd("Wash", "show the protein with a wash"),
                cmd("Flat Colour", "show the protein with flat colour"),
                cmd("Strand Arrows", "show the protein with arrows"),
                cmd("No Strand Arrows", "show the protein without arrows"),
            }),
        sub("Bases",
            {
                cmd("Filled", "show the nucleic acid with filled bases"),
                cmd("Blocks", "show the nucleic acid with base blocks"),
                cmd("Ladder", "show the nucleic acid with a base ladder"),
                cmd("None", "show the nucleic acid without bases"),
            }),
        sub("Ligands as",
            {
                cmd("Sticks", "show the ligands as sticks"),
                cmd("Spheres", "show the ligands as spheres"),
            }),
        sub("Solvent",
            {
                cmd("Water as Spheres", "show water as spheres"),
            }),
        sub("Hide",
            {
                cmd("Water", "hide water"),
                cmd("Ligand", "hide the ligand"),
                cmd("All Ligands", "hide the ligands"),
                cmd("Protein", "hide the protein"),
                cmd("Hydrogens", "hide hydrogens"),
                cmd("Density", "hide the map"),
            }),
        sub("Density",
            {
                cmd("Electron Density", "show the map"),
                cmd("Difference Map", "show the difference map"),
                cmd("Density around the Ligand", "show the map within 2 Å of the ligand"),
                MenuEntry::fillIn("At a Contour of…", "show the map at ____ sigma"),
                cmd("Hide the Density", "hide the map"),
            }),
        sub("Crystal",
            {
                cmd("Symmetry Mates", "show the symmetry mates"),
            }),
        cmd("Show Everything", "show atoms"),
    };
    return rest;
}

// Makes one fill-in for each material word. "matte" gives the title "Matte…" and the text "colour
// the protein in matte ____". These entries add seven templates and no commands.
std::vector<MenuEntry> materialFillIns() {
    std::vector<MenuEntry> out;
    for (const char* word : {"matte", "glossy", "metallic", "glass", "waxy", "clay", "toon"}) {
        std::string title = MenuCatalogue::menuTitle(word) + "…";
        out.push_back(MenuEntry::fillIn(std::move(title), std::string("colour the protein in ") + word + " ____"));
    }
    return out;
}

const std::vector<MenuEntry>& builtColourTree() {
    // materialFillIns() runs once, while this static is being initialised, so its result is fixed
    // from then on.
    static const std::vector<MenuEntry> tree = {
        sub("Material", materialFillIns()),
        sub("Protein by",
            {
                cmd("Chain", "colour the protein by chain"),
                cmd("Element", "colour the protein by element"),
                cmd("Secondary Structure", "colour the protein by secondary structure"),
                cmd("B-factor", "colour the protein by B-factor"),
                cmd("N to C Rainbow", "colour the protein by rainbow"),
                cmd("Domain", "colour the protein by domain"),
                cmd("Hydrophobicity", "colour the protein by hydrophobicity"),
                cmd("Charge", "colour the protein by charge"),
            }),
        sub("Solid",
            {
                cmd("Light Grey", "colour the protein light grey"),
                cmd("Deep Blue", "colour the protein deep blue"),
                cmd("Orange", "colour the protein orange"),
                cmd("Teal", "colour the protein teal"),
            }),
        sub("Carbons", {cmd("Yellow", "colour the carbons yellow")}),
        sub("Background", {cmd("White", "colour the background white")}),
    };
    return tree;
}

const std::vector<MenuEntry>& builtMeasureTree() {
    // Titles are for display and may differ from the sentence: "π-Stacking" sends the plain
    // spelling "pi-stacking". The entries under Count use the verb count rather than measure.
    static const std::vector<MenuEntry> tree = {
        sub("Interactions with the Ligand",
            {
                cmd("All Interactions", "measure the interactions between the protein and the ligand"),
                cmd("Hydrogen Bonds", "measure hydrogen bonds between the protein and the ligand"),
                cmd("Hydrophobic Contacts", "measure hydrophobic contacts between the protein and the ligand"),
                cmd("Salt Bridges", "measure salt bridges between the protein and the ligand"),
                cmd("Water Bridges", "measure water bridges between the protein and the ligand"),
                cmd("π-Stacking", "measure pi-stacking between the protein and the ligand"),
                cmd("Halogen Bonds", "measure halogen bonds between the protein and the ligand"),
            }),
        sub("Count",
            {
                cmd("Waters", "count water"),
                cmd("Chains", "count chains"),
                cmd("Atoms", "count atoms"),
            }),
    };
    return tree;
}

const std::vector<MenuEntry>& builtRecipeTree() {
    // The order of the sentences matters, because commands() and walk() number the steps by their
    // position. Inserting a step renumbers the ones after it, in command titles and path labels
    // alike.
    static const std::vector<MenuEntry> tree = {
        MenuEntry::recipe("Ligand Binding Site",
                          {
                              "show the protein as cartoon",
                              "show sidechains touching the ligand as sticks",
                              "look at residues within 5 Å of the ligand",
                              "measure the interactions between the protein and the ligand",
                          }),
        MenuEntry::recipe("Density around the Ligand",
                          {
                              "show the protein as cartoon",
                              "show the ligand as sticks",
                              "show the map within 2 Å of the ligand",
                              "look at the ligand",
                          }),
        MenuEntry::recipe("Difference Density Check",
                          {
                              "show the protein as cartoon",
                              "show the ligand as sticks",
                              "show the difference map",
                              "look at the ligand",
                          }),
        MenuEntry::recipe("Publication Figure",
                          {
                              "use the press style",
                              "show the protein as cartoon",
                              "colour the protein by chain",
                          }),
        MenuEntry::recipe("Surface by Chemistry",
                          {
                              "show the protein as surface",
                              "colour the protein by chemistry",
                              "look at everything",
                          }),
    };
    return tree;
}

// Kept as a flat command list, since groups() needs commands; viewTree() wraps the same list as
// entries. Both commands use '0', and the shift flag alone tells them apart.
const std::vector<MenuCommand>& builtView() {
    static const std::vector<MenuCommand> view = {
        MenuCommand("Look at Everything", "look at atoms", '0'),
        MenuCommand("Look at the Ligand", "look at the ligand", '0', true),
    };
    return view;
}

// Covers six of the twelve renderable styles. A style missing from this map still gets a menu
// entry, but without a shortcut.
const std::map<Style, char>& builtStyleKeys() {
    static const std::map<Style, char> keys = {
        {Style::cartoon, '1'}, {Style::ribbon, '2'},  {Style::sticks, '3'},
        {Style::spheres, '4'}, {Style::surface, '5'}, {Style::lines, '6'},
    };
    return keys;
}

// Joins the commands of sibling entries into one list in menu order; fill-ins drop out, as in
// MenuEntry::commands().
std::vector<MenuCommand> commandsOf(const std::vector<MenuEntry>& entries) {
    std::vector<MenuCommand> out;
    for (const MenuEntry& e : entries)
        for (MenuCommand& c : e.commands()) out.push_back(std::move(c));
    return out;
}

// Appends one labelled path per runnable command, depth first, growing the prefix by a space and a
// title at each level. It adds to out without clearing it, so paths() can call it once per tree
// and gather everything in one list.
void walk(const std::vector<MenuEntry>& entries, const std::string& prefix, std::vector<MenuPath>& out) {
    for (const MenuEntry& e : entries) {
        switch (e.kind()) {
        case MenuEntry::Kind::command: out.push_back({prefix + " " + e.title(), *e.item()}); break;
        case MenuEntry::Kind::submenu: walk(e.entries(), prefix + " " + e.title(), out); break;
        case MenuEntry::Kind::recipe: {
            // The path has its own numbering without brackets, so the label reads "Recipes
            // Publication Figure 2" while the command inside keeps the title "Publication Figure
            // (2)". Both count from 1 and must stay in step.
            const std::vector<MenuCommand> numbered = e.commands();
            for (std::size_t n = 0; n < numbered.size(); ++n)
                out.push_back({prefix + " " + e.title() + " " + std::to_string(n + 1), numbered[n]});
            break;
        }
        // A fill-in has no finished sentence to attach to a path, so it is left out here too.
        case MenuEntry::Kind::fillIn: break;
        }
    }
}

} // namespace

std::vector<MenuEntry> MenuCatalogue::selectTree() { return builtSelectTree(); }

// Puts the two generated style lists in front of the fixed submenus. Only the protein list gets
// shortcut keys; giving them to both would bind each key to two commands.
std::vector<MenuEntry> MenuCatalogue::showTree() {
    std::vector<MenuEntry> tree = {
        sub("Protein as", styleEntries("the protein", true)),
        sub("Nucleic Acid as", styleEntries("the nucleic acid", false)),
    };
    const std::vector<MenuEntry>& rest = builtShowRest();
    tree.insert(tree.end(), rest.begin(), rest.end());
    return tree;
}

std::vector<MenuEntry> MenuCatalogue::colourTree() { return builtColourTree(); }
std::vector<MenuEntry> MenuCatalogue::measureTree() { return builtMeasureTree(); }
std::vector<MenuEntry> MenuCatalogue::recipeTree() { return builtRecipeTree(); }
std::vector<MenuCommand> MenuCatalogue::view() { return builtView(); }

std::vector<MenuEntry> MenuCatalogue::viewTree() {
    std::vector<MenuEntry> tree;
    for (const MenuCommand& c : builtView()) tree.push_back(MenuEntry::command(c));
    return tree;
}

// The order here is the order of every list flattened from the trees. The name is also the first
// word of each path label, and groups() looks for "Recipes" by that exact text.
std::vector<MenuTree> MenuCatalogue::trees() {
    return {{"Select", selectTree()},
            {"Show", showTree()},
            {"Colour", colourTree()},
            {"Measure", measureTree()},
            {"Recipes", recipeTree()}};
}

// Returns six groups: Select, Show, Colour, Measure, View, Recipes. The recipes are held back so
// that the View commands can go in before them.
std::vector<std::vector<MenuCommand>> MenuCatalogue::groups() {
    std::vector<std::vector<MenuCommand>> out;
    std::vector<MenuCommand> recipes;
    for (const MenuTree& tree : trees()) {
        // If the tree is renamed in trees(), this text must change with it. Otherwise the recipes
        // would land before View and the last group would be empty.
        if (tree.name == "Recipes")
            recipes = commandsOf(tree.entries);
        else
            out.push_back(commandsOf(tree.entries));
    }
    out.push_back(view());
    out.push_back(std::move(recipes));
    return out;
}

// Flattens groups(), so it includes the View commands, and sentences shared by a menu and a recipe
// appear more than once.
std::vector<MenuCommand> MenuCatalogue::all() {
    std::vector<MenuCommand> out;
    for (std::vector<MenuCommand>& group : groups())
        for (MenuCommand& c : group) out.push_back(std::move(c));
    return out;
}

// Unlike all(), this leaves the View commands out, as trees() does not hold them.
std::vector<MenuCommand> MenuCatalogue::treeCommands() {
    std::vector<MenuCommand> out;
    for (const MenuTree& tree : trees())
        for (MenuCommand& c : commandsOf(tree.entries)) out.push_back(std::move(c));
    return out;
}

// Gives nine templates for the present trees: one from Select, one from Show and seven from the
// materials under Colour.
std::vector<std::string> MenuCatalogue::treeTemplates() {
    std::vector<std::string> out;
    for (const MenuTree& tree : trees())
        for (const MenuEntry& e : tree.entries)
            for (std::string& t : e.templates()) out.push_back(std::move(t));
    return out;
}

// View comes last here, after Recipes, whereas groups() and all() put it before them. Positions in
// the two lists therefore do not correspond.
std::vector<MenuPath> MenuCatalogue::paths() {
    std::vector<MenuPath> out;
    for (const MenuTree& tree : trees()) walk(tree.entries, tree.name, out);
    walk(viewTree(), "View", out);
    return out;
}

// This order is the order of the style menus and of styles(). The first six are the styles with
// keys, in the order '1' to '6', so moving them would put the shortcuts out of sequence in the
// menu.
std::vector<Style> MenuCatalogue::renderableStyles() {
    return {Style::cartoon,      Style::ribbon, Style::sticks, Style::spheres, Style::surface, Style::lines,
            Style::ballAndStick, Style::tube,   Style::worm,   Style::trace,   Style::dots,    Style::mesh};
}

std::vector<std::string> MenuCatalogue::styles() {
    std::vector<std::string> out;
    for (Style s : renderableStyles()) out.emplace_back(s.rawValue());
    return out;
}

std::map<Style, char> MenuCatalogue::styleKeys() { return builtStyleKeys(); }

// A separate list from the "Protein by" submenu, which also offers hydrophobicity and charge. A
// change to one does not reach the other.
std::vector<std::string> MenuCatalogue::ramps() {
    return {"by chain", "by B-factor", "by rainbow", "by element", "by secondary structure", "by domain"};
}

// Sentences that no menu entry carries, except the last, which is also the first step of the
// "Publication Figure" recipe.
std::vector<std::string> MenuCatalogue::examples() {
    return {
        "load 1ubq",
        "load 1abc as wild type",
        "save the session as yesterday",
        "save the view as closed",
        "export the figure as png",
        "export at 300 dpi",
        "turn the view 90 degrees about y",
        "pan the view to 1 2 3",
        "zoom the view to 40 Å",
        "spin about y for 10 seconds",
        "call that the open state",
        "re-resolve the open state",
        "annotate the ligand as the site",
        "label the ligand with their names",
        "align the mutant to wild type by their CA atoms",
        "unalign the mutant",
        "compare the mutant to wild type by RMSD",
        "sharpen the map by 20",
        "slice the map through the ligand",
        "compute the average structure over the open frames",
        "mutate residue 45 of chain A to alanine",
        "use the press style",
    };
}

// Capitalises each word except "and", "or", "of" and "as" after the first position: "ball and
// stick" becomes "Ball and Stick", while a leading "as" becomes "As". The comparison is
// case-sensitive, so "AND" is not treated as a minor word.
std::string MenuCatalogue::menuTitle(std::string_view word) {
    std::vector<std::string> pieces;
    for (std::string_view piece : text::splitWords(word, " ")) {
        std::string p(piece);
        const bool minor = !pieces.empty() && (p == "and" || p == "or" || p == "of" || p == "as");
        if (!minor) {
            // The first character may be more than one byte; only it changes.
            const auto [c, length] = text::decodeAt(p, 0);
            // length counts the bytes of the original character, so the rest of the word is cut at
            // the right place even if the capital takes a different number of bytes.
            p = text::uppercased(text::encode(c)) + p.substr(length);
        }
        pieces.push_back(std::move(p));
    }
    return text::join(pieces, " ");
}

// Builds one command per renderable style for the given subject. The sentence uses the style's raw
// word unchanged, while the title passes through menuTitle().
std::vector<MenuEntry> MenuCatalogue::styleEntries(std::string_view subject, bool withKeys) {
    std::vector<MenuEntry> out;
    const std::map<Style, char>& keys = builtStyleKeys();
    for (Style s : renderableStyles()) {
        std::optional<char> key;
        if (withKeys)
            if (auto k = keys.find(s); k != keys.end()) key = k->second;
        const std::string word(s.rawValue());
        // Shift is off, and option is on exactly when there is a key, so a style without a
        // shortcut carries no modifier either.
        out.push_back(MenuEntry::command(
            MenuCommand(menuTitle(word), "show " + std::string(subject) + " as " + word, key, false, key.has_value())));
    }
    return out;
}

} // namespace quib

namespace {

// Folds one hash into a running seed. The result depends on the order of the calls, so the same
// values in another order normally give another hash. Overflow wraps, which is well defined for
// unsigned types.
std::size_t mix(std::size_t seed, std::size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

// Hashes all five fields of a command, so two commands that agree in every field hash alike.
std::size_t std::hash<quib::MenuCommand>::operator()(const quib::MenuCommand& c) const noexcept {
    std::size_t h = std::hash<std::string>()(c.title);
    h = mix(h, std::hash<std::string>()(c.sentence));
    // Adding 1 keeps a missing key, which counts as 0, apart from a key with character code 0. The
    // cast to unsigned char stops a negative char from widening into a huge value.
    h = mix(h, c.key ? std::size_t(static_cast<unsigned char>(*c.key)) + 1 : 0);
    // The shift binds tighter than the bitwise or, so the two flags get a bit each: shift alone
    // gives 2, option alone 1, both 3.
    return mix(h, std::size_t(c.shift) << 1 | std::size_t(c.option));
}

// Starts from the kind and mixes in the fields of every kind, so it needs no switch. Unused lists
// add nothing, and an absent item is skipped.
std::size_t std::hash<quib::MenuEntry>::operator()(const quib::MenuEntry& e) const noexcept {
    std::size_t h = std::size_t(e.kind());
    h = mix(h, std::hash<std::string>()(e.title()));
    if (e.item()) h = mix(h, std::hash<quib::MenuCommand>()(*e.item()));
    // Calls itself for each child, so a submenu's hash covers the whole tree below it, including
    // the order of its entries, and costs a full walk each time.
    for (const quib::MenuEntry& child : e.entries()) h = mix(h, (*this)(child));
    for (const std::string& s : e.sentences()) h = mix(h, std::hash<std::string>()(s));
    return mix(h, std::hash<std::string>()(e.templateText()));
}
