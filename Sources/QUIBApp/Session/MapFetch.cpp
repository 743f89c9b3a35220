#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Remote/Connectors.hpp"
#include "QUIBData/Remote/Fetcher.hpp"

namespace quib {

namespace {

// Only the difference map has a file of its own; every other kind is read from the 2mFo-DFc file.
std::string depositedMapEndpoint(MapKind kind) { return kind == MapKind::difference ? "difference" : "2fofc"; }

std::string depositedMapDescription(MapKind kind) { return std::string(kind.rawValue()) + " map"; }

VolumeMap readDepositedMap(const std::vector<std::uint8_t>& body) {
    return MapReader::read(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

} // namespace

std::string ScriptSession::noDepositedMapNote() {
    return "Density comes from the entry's deposited map, so QUIB needs to know which entry this is. Load a PDB entry "
           "by its id, or open a CCP4, MRC or MTZ file.";
}

std::string ScriptSession::depositedMapFailureNote(MapKind kind, const std::string& entry, const std::string& failure) {
    return "No " + depositedMapDescription(kind) + " is available for " + text::uppercased(entry) + " from PDBe (" +
           failure +
           "). Entries without deposited structure factors have none. A CCP4, MRC or MTZ file can be opened instead.";
}

void ScriptSession::fetchMapIfNeeded() {
    const SceneState& state = scene.scene();
    if (!state.mapShown || map.url()) return;
    // One fetch at a time; its landing looks again at what the scene asks for.
    if (map.fetchInFlight()) return;
    const MapKind kind = state.mapKind;
    const std::string named = shown.name().value_or("");
    const std::string name(text::trimmedWhiteSpace(named));
    // The held map must be of this kind and of this entry: a map of the entry loaded before is no map of this one.
    if (map.volume() && map.fetchedKind() == kind && map.fetchedEntry() == name) return;
    // Only a PDB id names a deposited map; a file's stem of four characters is no id unless it reads as one.
    const auto classified = Accession::classify(name);
    const auto* accession = std::get_if<Accession>(&classified);
    if (name.empty() || !accession || accession->kind() != Accession::Kind::pdb) {
        cards.note(noDepositedMapNote());
        return;
    }
    // Without a cache folder or a network service there is nothing to fetch
    // with; the scene builder says that no map is open.
    std::shared_ptr<ContentCache> cache = structureCache();
    if (!cache || !fetches.hasTransport()) return;

    const ConnectorManifest& maps = Connectors::pdbeMaps();
    const std::string endpoint = depositedMapEndpoint(kind);
    const std::string reason = depositedMapDescription(kind) + " for " + text::uppercased(name);
    const std::int64_t generation = fetches.loadGeneration();
    const std::int64_t resets = sessionResets_;
    std::shared_ptr<Fetcher> fetcher = lookupFetcher(std::move(cache), {maps.host});
    // The line just run asked for the map: it is said until the map comes.
    std::optional<ShellMap::Line> asking;
    if (const auto& lines = state.script; !lines.empty())
        asking = ShellMap::Line{std::int64_t(lines.size()) - 1, lines.back()};
    map.fetchStarted(asking);
    if (asking) cards.sayAsked(asking->first, asking->second, reason + " asked of PDBe");
    startLookup(reason, [this, fetcher, &maps, endpoint, name, reason, kind, generation, resets](const LookupHand& hand) {
        std::optional<VolumeMap> fetched;
        std::string failure;
        try {
            // A body that does not read as a map (an error page served as success) is never stored.
            fetched = fetcher->fetchRead(maps, endpoint, name, reason, readDepositedMap);
        } catch (const Error& error) {
            fetched.reset();
            failure = error.description();
        } catch (const std::exception& error) {
            fetched.reset();
            failure = error.what();
        }
        hand([this, name, kind, generation, resets, fetched = std::move(fetched),
              failure = std::move(failure)]() mutable {
            depositedMapLanded(name, kind, generation, resets, std::move(fetched), failure);
        });
    });
}

void ScriptSession::depositedMapLanded(const std::string& name, MapKind kind, std::int64_t generation,
                                       std::int64_t resets, std::optional<VolumeMap> fetched,
                                       const std::string& failure) {
    // A reset has cleared the flag and the map; a fetch it started since owns the flag.
    if (resets != sessionResets_) return;
    // The line that asked is said no longer: applied with what came, or noted with why nothing did.
    const auto asked = map.fetchEnded();
    const auto settle = [this, &asked](const std::optional<std::string>& mark) {
        if (asked) cards.settleAsked(asked->first, asked->second, mark);
    };
    // Another structure was loaded, or a map file opened, meanwhile: this map is not for what is shown now.
    const bool stale = generation != fetches.loadGeneration() || map.url();
    if (stale) settle(std::nullopt);
    if (!stale) {
        if (!fetched) {
            cards.note(depositedMapFailureNote(kind, name, failure));
            settle(std::string());
            return;
        }
        map.takeFetched(std::move(*fetched), kind, name);
        rebuildFromScript();
        cards.note(depositedMapDescription(kind) + " for " + text::uppercased(name) + " from PDBe \u00b7 " +
                   numbers::integer(map.volume()->columns()) + "\u00d7" + numbers::integer(map.volume()->rows()) +
                   "\u00d7" + numbers::integer(map.volume()->sections()) + " grid, \u03c3 " +
                   numbers::fixed(map.volume()->sigma(), 3));
        settle(std::string(ShellCards::appliedMark));
        shown.refreshed();
    }
    // What the scene asked for while this fetch ran, unless that is what just failed.
    if (stale || scene.scene().mapKind != kind) fetchMapIfNeeded();
}

} // namespace quib
