#pragma once

// The application's menus as data: commands, submenus, recipes and fill-ins.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// One menu item: the sentence it types. A key equivalent is always taken
// with the primary modifier (Ctrl here); `shift` and `option` (Alt here) add
// to it. A command without a key never sets either flag.
struct MenuCommand {
    std::string title;
    std::string sentence;
    std::optional<char> key;
    bool shift = false;
    bool option = false;

    MenuCommand(std::string title, std::string sentence, std::optional<char> key = std::nullopt, bool shift = false,
                bool option = false);

    friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

// A node of a menu tree. Only the fields of its kind are set: a command its
// item, a submenu its title and entries, a recipe its title and sentences
// (run in order), a fill-in its title and a template whose blank is "____".
class MenuEntry {
public:
    enum class Kind : std::uint8_t { command, submenu, recipe, fillIn };

    static MenuEntry command(MenuCommand item);
    static MenuEntry submenu(std::string title, std::vector<MenuEntry> entries);
    static MenuEntry recipe(std::string title, std::vector<std::string> sentences);
    static MenuEntry fillIn(std::string title, std::string templateText);

    Kind kind() const noexcept { return kind_; }
    // The command's own title for a command.
    const std::string& title() const noexcept { return item_ ? item_->title : title_; }
    const std::optional<MenuCommand>& item() const noexcept { return item_; }
    const std::vector<MenuEntry>& entries() const noexcept { return entries_; }
    const std::vector<std::string>& sentences() const noexcept { return sentences_; }
    const std::string& templateText() const noexcept { return template_; }

    // The commands this entry stands for, in menu order; a recipe gives one
    // numbered command per sentence, a fill-in none.
    std::vector<MenuCommand> commands() const;
    // The fill-in templates within this entry, in menu order.
    std::vector<std::string> templates() const;

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;

private:
    explicit MenuEntry(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::string title_;
    std::optional<MenuCommand> item_;
    std::vector<MenuEntry> entries_;
    std::vector<std::string> sentences_;
    std::string template_;
};

struct MenuTree {
    std::string name;
    std::vector<MenuEntry> entries;
    friend bool operator==(const MenuTree&, const MenuTree&) = default;
};

struct MenuPath {
    std::string path;
    MenuCommand command;
    friend bool operator==(const MenuPath&, const MenuPath&) = default;
};

// The application's menus as data. Nothing here runs a sentence. Every list
// is returned as a fresh copy of tables built once on first use.
struct MenuCatalogue {
    MenuCatalogue() = delete;

    static std::vector<MenuEntry> selectTree();
    static std::vector<MenuEntry> showTree();
    static std::vector<MenuEntry> colourTree();
    static std::vector<MenuEntry> measureTree();
    static std::vector<MenuEntry> recipeTree();
    static std::vector<MenuCommand> view();
    static std::vector<MenuEntry> viewTree();
    // Select, Show, Colour, Measure, Recipes.
    static std::vector<MenuTree> trees();

    // The commands of each menu: Select, Show, Colour, Measure, View, Recipes.
    static std::vector<std::vector<MenuCommand>> groups();
    static std::vector<MenuCommand> all();
    // The five trees' commands, without View.
    static std::vector<MenuCommand> treeCommands();
    static std::vector<std::string> treeTemplates();
    // "Select Polymer Protein", "Recipes Ligand Binding Site 1", "View Look at the Ligand".
    static std::vector<MenuPath> paths();

    static std::vector<Style> renderableStyles();
    static std::vector<std::string> styles();
    static std::map<Style, char> styleKeys();
    static std::vector<std::string> ramps();
    static std::vector<std::string> examples();

    // "ball and stick" → "Ball and Stick".
    static std::string menuTitle(std::string_view word);
    static std::vector<MenuEntry> styleEntries(std::string_view subject, bool withKeys);
};

} // namespace quib

template <>
struct std::hash<quib::MenuCommand> {
    std::size_t operator()(const quib::MenuCommand& c) const noexcept;
};

template <>
struct std::hash<quib::MenuEntry> {
    std::size_t operator()(const quib::MenuEntry& e) const noexcept;
};
