#pragma once

// The statement and its parts: the verbs, the entities, noun phrases, filters, objects and modifiers.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBGrammar/Boxed.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"

namespace quib {

// The language's version, shared with QUIBCore's.
struct QUIBGrammar {
    QUIBGrammar() = delete;
    static constexpr const char* specVersion = "0.1";
};

struct VerbCases {
    enum Value : std::uint8_t {
        load,
        show,
        hide,
        colour,
        select,
        call,
        measure,
        align,
        unalign,
        compare,
        label,
        lookAt,
        spin,
        compute,
        export_,
        reResolve,
        sharpen,
        slice,
        use,
        annotate,
        turn,
        pan,
        zoom,
        save,
        count,
        mutate
    };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"load",    "show",     "hide",   "colour", "select",  "call",   "measure",   "align",   "unalign",
         "compare", "label",    "lookAt", "spin",   "compute", "export", "reResolve", "sharpen", "slice",
         "use",     "annotate", "turn",   "pan",    "zoom",    "save",   "count",     "mutate"});
};

// The twenty-six verbs. Converts to its Value so it can be switched on and
// compared with Verb::show and the like.
class Verb : public RawValueEnum<Verb, VerbCases> {
public:
    using RawValueEnum::RawValueEnum;

    std::string_view canonical() const;
    // True when the object names something other than atoms, so it is never resolved to atoms.
    bool objectIsNotAnAtomSelection() const;
};

struct EntityCases {
    enum Value : std::uint8_t {
        atoms,
        residues,
        chains,
        sidechains,
        backbone,
        protein,
        ligand,
        water,
        hydrogens,
        metals,
        heteroatoms,
        smallMolecules,
        cofactor,
        nucleicAcid,
        helices,
        sheets,
        loops,
        interface,
        pocket,
        symmetryMates,
        disulfides,
        nTerminus,
        cTerminus,
        structures,
        predictions,
        models,
        frames,
        seeds,
        classes,
        both,
        map,
        differenceMap,
        ramachandran,
        unitCell,
        view,
        session,
        background
    };
    static constexpr auto rawValues = std::to_array<std::string_view>({"atoms",
                                                                       "residues",
                                                                       "chains",
                                                                       "sidechains",
                                                                       "backbone",
                                                                       "protein",
                                                                       "ligand",
                                                                       "water",
                                                                       "hydrogens",
                                                                       "metals",
                                                                       "heteroatoms",
                                                                       "the small molecules",
                                                                       "the cofactor",
                                                                       "the nucleic acid",
                                                                       "helices",
                                                                       "sheets",
                                                                       "loops",
                                                                       "interface",
                                                                       "pocket",
                                                                       "the symmetry mates",
                                                                       "the disulfides",
                                                                       "the N terminus",
                                                                       "the C terminus",
                                                                       "structures",
                                                                       "predictions",
                                                                       "models",
                                                                       "frames",
                                                                       "seeds",
                                                                       "classes",
                                                                       "both",
                                                                       "map",
                                                                       "the difference map",
                                                                       "ramachandran",
                                                                       "unitCell",
                                                                       "view",
                                                                       "the session",
                                                                       "background"});
};

// The thirty-seven things a noun phrase can name.
class Entity : public RawValueEnum<Entity, EntityCases> {
public:
    using RawValueEnum::RawValueEnum;

    std::string_view canonical() const;
    std::string_view singular() const;
};

struct NounPhrase;

// One narrowing clause of a noun phrase.
struct Filter {
    struct KindCases {
        enum Value : std::uint8_t {
            inScope,
            range,
            named,
            within,
            beyond,
            touching,
            withProperty,
            withinRadius,
            ofStructure,
            thatMoved,
            mutatedFrom,
            presentIn,
            missingFrom,
            equivalent,
            atMember,
            flag,
            when,
            byProperty,
            without,
            ofElement
        };
        static constexpr auto rawValues = std::to_array<std::string_view>(
            {"inScope",      "range",       "named",     "within",      "beyond",    "touching",    "withProperty",
             "withinRadius", "ofStructure", "thatMoved", "mutatedFrom", "presentIn", "missingFrom", "equivalent",
             "atMember",     "flag",        "when",      "byProperty",  "without",   "ofElement"});
    };
    class Kind : public RawValueEnum<Kind, KindCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    Boxed<NounPhrase> targetPhrase;
    Kind kind = Kind::flag;
    bool negated = false;
    std::string canonical;
    std::vector<std::string> operands;

    Filter() = default;
    Filter(Kind kind, std::string canonical, std::vector<std::string> operands, bool negated = false,
           Boxed<NounPhrase> target = {})
        : targetPhrase(std::move(target)), kind(kind), negated(negated), canonical(std::move(canonical)),
          operands(std::move(operands)) {}

    std::string render() const;
    friend bool operator==(const Filter& a, const Filter& b);
};

struct CountSpec {
    std::optional<std::string> superlative;
    std::optional<std::int64_t> number;
    friend bool operator==(const CountSpec& a, const CountSpec& b);
};

struct NounPhrase {
    std::optional<CountSpec> count;
    Entity entity = Entity::atoms;
    bool plural = true;
    bool definite = false;
    std::vector<std::string> list;
    bool listIsUnion = false;
    std::vector<Filter> adjectives;
    std::vector<Filter> postFilters;

    NounPhrase() = default;
    explicit NounPhrase(Entity e) : entity(e) {}

    // adjectives, then post-filters
    std::vector<Filter> filters() const;
    friend bool operator==(const NounPhrase& a, const NounPhrase& b);
};

// The object of a statement. Payloads are shared immutably, so copies are cheap.
class ObjectPhrase {
public:
    enum class Kind : std::uint8_t { noun, reference, literal, smiles, conjunction };

    static ObjectPhrase noun(NounPhrase phrase);
    static ObjectPhrase reference(std::string name);
    static ObjectPhrase literal(std::string text);
    static ObjectPhrase smiles(std::string smiles);
    static ObjectPhrase conjunction(std::vector<ObjectPhrase> parts);

    Kind kind() const noexcept { return kind_; }
    // The noun-phrase payload; null for every other case.
    const NounPhrase* nounPhrase() const noexcept { return noun_.get(); }
    // The text payload of a reference, literal or SMILES object; empty otherwise.
    const std::string& payload() const noexcept { return text_; }
    // A conjunction's parts; a one-element list holding this phrase otherwise.
    std::vector<ObjectPhrase> parts() const;
    // The subject's identity everywhere else in the system; always British spelling.
    std::string text() const;

    friend bool operator==(const ObjectPhrase& a, const ObjectPhrase& b);

    ObjectPhrase(const ObjectPhrase&) = default;
    ObjectPhrase(ObjectPhrase&&) noexcept = default;
    ObjectPhrase& operator=(const ObjectPhrase&) = default;
    ObjectPhrase& operator=(ObjectPhrase&&) noexcept = default;
    // Takes nested conjunctions apart iteratively, so a deep one cannot exhaust the stack.
    ~ObjectPhrase();

private:
    ObjectPhrase() = default;
    Kind kind_ = Kind::literal;
    Boxed<NounPhrase> noun_;
    std::string text_;
    // Shared and never changed once built; mutable only so the destructor can dismantle it.
    std::shared_ptr<std::vector<ObjectPhrase>> parts_;
};

struct Modifier {
    struct KindCases {
        enum Value : std::uint8_t {
            asStyle,
            inColour,
            byProperty,
            withDecoration,
            atSize,
            transparency,
            toTarget,
            byAtoms,
            betweenAnd,
            asName,
            withFile,
            fromDirection,
            aboutAxis,
            forDuration,
            overFrames,
            atMember,
            forTarget,
            throughPoint,
            toPoint,
            toDistance,
            atSigma,
            byAngle,
            atResolution,
            withinOf,
            alongAxis
        };
        static constexpr auto rawValues = std::to_array<std::string_view>(
            {"asStyle",      "inColour",      "byProperty",   "withDecoration", "atSize",
             "transparency", "toTarget",      "byAtoms",      "betweenAnd",     "asName",
             "withFile",     "fromDirection", "aboutAxis",    "forDuration",    "overFrames",
             "atMember",     "forTarget",     "throughPoint", "toPoint",        "toDistance",
             "atSigma",      "byAngle",       "atResolution", "withinOf",       "alongAxis"});
    };
    class Kind : public RawValueEnum<Kind, KindCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    Kind kind = Kind::asStyle;
    std::string canonical;
    std::vector<std::string> operands;
    bool commaPrefixed = false;

    Modifier() = default;
    Modifier(Kind kind, std::string canonical, std::vector<std::string> operands, bool commaPrefixed = false)
        : kind(kind), canonical(std::move(canonical)), operands(std::move(operands)), commaPrefixed(commaPrefixed) {}

    // What a carve decoration carves around ("with 4 Å carve around the
    // pocket" gives "the pocket"); none for a decoration without a carve.
    std::optional<std::string> carvedAround() const;
    // What a slice goes through: the first operand, else the clause without "through ".
    std::string slicedThrough() const;
    // "atoms within <r> of <x>" for a within clause of a distance and a subject; none otherwise.
    std::optional<std::string> withinSubject() const;

    friend bool operator==(const Modifier& a, const Modifier& b);
};

// A subject text as a verb reads it: the object of "show <text>" or "select
// <text>", none where that line is no statement or has no object.
struct SubjectReading {
    std::string line; // the verb, a space, the text
    std::optional<ObjectPhrase> object;
};

struct Statement;

// A statement's subject readings, made from its texts the first time they are
// asked for and then shared by its copies, so a statement applied again and
// again (every rebuild) reads its subjects once, and a line that is only
// parsed and rendered never pays for them. Safe to ask from several threads.
class SubjectReadings {
public:
    SubjectReadings() = default;
    SubjectReadings(const SubjectReadings& other) : made_(other.made_.load(std::memory_order_acquire)) {}
    SubjectReadings& operator=(const SubjectReadings& other) {
        made_.store(other.made_.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }
    // The readings of the statement that holds this.
    const std::vector<SubjectReading>& of(const Statement& statement) const;
    // Drops what was made, for a holder whose texts changed.
    void forget() { made_.store(nullptr, std::memory_order_release); }

private:
    mutable std::atomic<std::shared_ptr<const std::vector<SubjectReading>>> made_;
};

struct Statement {
    Verb verb = Verb::show;
    std::optional<std::string> verbPhrase;
    std::optional<ObjectPhrase> object;
    std::vector<Modifier> modifiers;
    std::vector<FreezeBinding> bindings;
    std::optional<std::string> trailingComment;
    // The subject texts the line gives, each as the verb that later reads it
    // reads it: its object, what a shown carve goes around, what a slice goes
    // through and what a measure names as `show` reads them; a selection and a
    // computation's scope as `select` does. The grammar reads them, once, so
    // nothing downstream reads text again. Not part of equality: they follow
    // from the texts.
    SubjectReadings readings;

    Statement() = default;
    explicit Statement(Verb v) : verb(v) {}

    bool isFrozen() const noexcept { return !bindings.empty(); }
    std::string render(ScriptLocale locale = ScriptLocale::enGB) const;
    // The first modifier of that kind; null without one.
    const Modifier* firstModifier(Modifier::Kind kind) const;
    // The first operand of the first modifier of that kind; none without one.
    std::optional<std::string> firstOperand(Modifier::Kind kind) const;
    // The reading of "<verb> <text>" for a subject text the line gives; none
    // for any other line.
    const SubjectReading* readingOf(std::string_view line) const;
    const SubjectReading* readingOf(std::string_view verb, std::string_view text) const;
    const std::vector<SubjectReading>& subjectReadings() const { return readings.of(*this); }

    friend bool operator==(const Statement& a, const Statement& b);
};

} // namespace quib

template <>
struct std::hash<quib::Verb> {
    size_t operator()(quib::Verb v) const noexcept { return std::hash<std::string_view>()(v.rawValue()); }
};
template <>
struct std::hash<quib::Filter::Kind> {
    size_t operator()(quib::Filter::Kind k) const noexcept { return std::hash<std::string_view>()(k.rawValue()); }
};
template <>
struct std::hash<quib::Modifier::Kind> {
    size_t operator()(quib::Modifier::Kind k) const noexcept { return std::hash<std::string_view>()(k.rawValue()); }
};
template <>
struct std::hash<quib::Entity> {
    size_t operator()(quib::Entity e) const noexcept { return std::hash<std::string_view>()(e.rawValue()); }
};
