#pragma once

// The structures loaded in one session under their names, with the superpositions between them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A refusal of work across the loaded structures; description() is the sentence shown.
class CompareError : public Error {
public:
    enum class Kind : std::uint8_t { noSuchStructure, notAligned, noContext };

    static CompareError noSuchStructure(std::string name);
    static CompareError notAligned(std::string a, std::string b);
    static CompareError noContext(std::string filter);

    Kind kind() const noexcept { return kind_; }
    // The name (noSuchStructure, and the first name of notAligned) or the filter text.
    const std::string& text() const noexcept { return text_; }
    // The second name of notAligned; empty otherwise.
    const std::string& second() const noexcept { return second_; }

    friend bool operator==(const CompareError& a, const CompareError& b);

private:
    CompareError(Kind kind, std::string text, std::string second);
    static std::string message(Kind kind, const std::string& text, const std::string& second);

    Kind kind_;
    std::string text_, second_;
};

// The structures loaded in one session, each under the name the user gave it,
// with the superpositions recorded between them. Names match whatever their
// case and with or without a leading "the ".
class StructureSet {
public:
    struct Relation {
        Alignment alignment;
        bool inverted = false; // recorded with the second name as the mobile one
    };

    StructureSet() = default;

    // The names as typed, ascending.
    std::vector<std::string> names() const;
    // None when no member answers to the name. The pointer lasts until the set next changes.
    const PlacedStructure* structure(std::string_view name) const;
    // The member key the name resolves to.
    std::optional<std::string> canonicalName(std::string_view name) const;
    // The name as typed for a key; the argument itself when no member has that key.
    std::string displayName(std::string_view key) const;

    // Replaces any member of the same key, unplaced; alignments recorded under the key stay.
    void add(Structure structure, std::string_view name);
    // Stores an alignment made elsewhere and places the mobile member when there is one.
    // The names are taken lower-cased only, without resolving "the ".
    void record(Alignment alignment, std::string_view mobile, std::string_view reference);
    // Superposes one member onto another. Aligner errors pass through and leave the set as it was.
    Alignment align(std::string_view mobile, std::string_view reference, AtomSelector by, const std::string& frozen);
    // Unplaces the member and drops the alignments in which it was the mobile one.
    void unalign(std::string_view name);
    // The alignment recorded between the two, in either direction.
    std::optional<Relation> relation(std::string_view a, std::string_view b) const;

    // Lower-cased and in canonical composition, so equivalent spellings share a key.
    static std::string key(std::string_view name);

private:
    std::optional<std::string> resolvedKey(std::string_view name) const;

    std::map<std::string, PlacedStructure> members;
    std::map<std::string, std::string> displayNames;
    // By (mobile key, reference key). A pair rather than a joined text, so a
    // name containing the joining character cannot stand for another pair.
    std::map<std::pair<std::string, std::string>, Alignment> alignments;
};

} // namespace quib
