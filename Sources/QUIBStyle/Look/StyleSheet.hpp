#pragma once

// Style sheets: named, versioned lists of looks applied by `use`, and where they are found.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/JSONLimits.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// A named, versioned list of statements that changes how a figure looks and
// never what it shows; published as a small JSON file and applied by `use`.
struct StyleSheet {
    class Problem : public Error {
    public:
        enum class Kind : std::uint8_t { unparsable, changesWhatIsShown, empty, unsafeName };

        static Problem unparsable(std::string line);
        static Problem changesWhatIsShown(std::string line, std::string verb);
        static Problem empty();
        // A name from a statement that reads as a path: sheets are found by
        // the name inside them, never by a name that could leave its folder.
        static Problem unsafeName(std::string name);

        Kind kind() const noexcept { return kind_; }
        // The offending line, or the refused name.
        const std::string& line() const noexcept { return line_; }
        const std::string& verb() const noexcept { return verb_; }

        friend bool operator==(const Problem& a, const Problem& b) {
            return a.kind_ == b.kind_ && a.line_ == b.line_ && a.verb_ == b.verb_;
        }

    private:
        Problem(Kind kind, std::string line, std::string verb, std::string description)
            : Error(std::move(description)), kind_(kind), line_(std::move(line)), verb_(std::move(verb)) {}
        Kind kind_;
        std::string line_, verb_;
    };

    // The raw value of a line's verb, or none when the line does not parse.
    using VerbOf = std::function<std::optional<std::string>(const std::string&)>;

    static constexpr auto permittedVerbs = std::to_array<std::string_view>({"show", "colour", "label"});
    // A sheet is a handful of statements, a few KB, two levels deep; a file
    // beyond these is passed over unread (its size) or unparsed (its nesting).
    static constexpr JSONLimits limits{1u << 20, 16, "style sheets"};

    std::string id;
    std::string name;
    std::string version;
    std::optional<std::string> publisher;

    StyleSheet(std::string id, std::string name, std::string version, std::optional<std::string> publisher,
               std::vector<std::string> statements);

    // The lines as the file gives them; each was read as a statement once,
    // when the sheet was made, so they stay as they were given.
    const std::vector<std::string>& statements() const { return statements_; }

    // Throws the first Problem met, in line order.
    void validate(const VerbOf& verbOf) const;
    // The same, with each line's verb as the sheet read it.
    void validate() const;

    // The sheet's statements as the parser read them, for the caller to apply
    // the way it applies typed ones; lines that do not parse are left out.
    std::vector<Statement> parsedStatements() const;

    // "style sheet <name> <version>", then " · <publisher>" when there is one.
    std::string provenanceLine() const;

    // None for text that is not JSON, a missing required member or one of the
    // wrong type, or text beyond the limits, whose words go to `refused` when given.
    static std::optional<StyleSheet> decode(std::string_view json, std::optional<std::string>* refused = nullptr);
    // The same five members; "publisher" left out when there is none.
    std::string encoded() const;

    friend bool operator==(const StyleSheet&, const StyleSheet&) = default;

private:
    std::vector<std::string> statements_;
    // One a line of statements_: the statement it reads as, none when it does not parse.
    std::vector<std::optional<Statement>> readings_;
};

// Where style sheets are found. Keeps no state: every look-up reads the disk afresh.
struct StyleSheetStore {
    StyleSheetStore() = delete;

    // The "styles" folder of the working directory, then the bundle's, if given.
    static std::vector<std::filesystem::path> searchPaths(const std::optional<std::filesystem::path>& bundle);
    static std::vector<std::filesystem::path> searchPaths(const std::filesystem::path& workingDirectory,
                                                          const std::optional<std::filesystem::path>& bundle);

    // The first sheet, folder by folder and in listing order, whose name or
    // else id matches in any letter case. Folders, files and documents that
    // cannot be used are passed over; a name refusalOf refuses finds nothing.
    // A file beyond the limits is passed over too, and, when `passedOver` is
    // given, the words that say so are added to it, one per file ("… is 50 MB;
    // style sheets are read up to 1 MB"), so a caller that finds no sheet can
    // say why one it may have meant was not read.
    static std::optional<StyleSheet> find(std::string_view name, const std::optional<std::filesystem::path>& bundle);
    static std::optional<StyleSheet> find(std::string_view name, const std::vector<std::filesystem::path>& folders,
                                          std::vector<std::string>* passedOver = nullptr);
    // The sheet find gives when it passes validate with the parser's verbs, so
    // it may be applied; none when it does not. A sheet that fails shadows a
    // later one of the same name all the same: what `use` names is the first.
    static std::optional<StyleSheet> findUsable(std::string_view name,
                                                const std::optional<std::filesystem::path>& bundle);
    static std::optional<StyleSheet> findUsable(std::string_view name,
                                                const std::vector<std::filesystem::path>& folders,
                                                std::vector<std::string>* passedOver = nullptr);

    // What `use` reports when no usable sheet is found: "No style sheet called
    // house.", then "Not read: " and each of find's words for a file passed
    // over for its size or nesting.
    static std::string notFound(std::string_view name, const std::vector<std::string>& passedOver);

    // The sheet name inside the object of a `use` statement: "the house style" gives "house".
    static std::string nameOf(std::string_view text);
    // Why a name may not be looked up: it holds a separator, "..", a leading
    // "~" or a NUL, so it reads as a path.
    static std::optional<StyleSheet::Problem> refusalOf(std::string_view name);
};

} // namespace quib
