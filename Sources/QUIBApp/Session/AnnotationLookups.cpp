// What the annotation services say of an adopted structure: its UniProt
// entry, domains, pocket and numbering, its ligands' definitions and its
// error matrix; the subdomain bands; and the interaction profile.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/EntityResolver.hpp"
#include "QUIBData/Annotations/Subdomains.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Model/MotifRegions.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"

namespace quib {

namespace {

using Chip = MarginPanels::Chip;
using SourceState = MarginPanels::SourceState;
using Answer = MotifPrecedence::Answer;

// The failure texts below spell this out as 20 s, and withdrawFailure is given the same text
// again, so a new value needs those strings changed with it.
constexpr double watchdogSeconds = 20;
// Stands for an identifier taken from a reply that must not go into a request path. It is in
// parentheses like the other absent reasons, which missingDomainsReason strips again.
constexpr const char* unusableIdentifier = "(unusable identifier)";

// Carries a source's name and state and no content. missingDomainsReason later finds the Pfam chip
// by this source name, so the name passed here has to stay the one it compares with.
Chip failureChip(const std::string& source, SourceState state) {
    return Chip(source, source, std::nullopt, {}, std::nullopt, std::move(state));
}

// An Error gives its own description; other exceptions fall back to what().
std::string describe(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const Error*>(&error)) return typed->description();
    return error.what();
}

// The view borrows the body's bytes without copying, so it is used only inside the reader lambdas,
// while the body is alive.
std::string_view bytesText(const std::vector<std::uint8_t>& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// A 404 means that the service answered and has no such record, which callers word as a finding,
// such as "(not a GPCR)", instead of a failure.
bool isNotFound(const std::exception& error) {
    const auto* fetch = dynamic_cast<const FetchError*>(&error);
    return fetch && fetch->kind() == FetchError::Kind::httpStatus && fetch->status() == 404;
}

// Nothing was sent because the air gap is on or no network is installed, and nothing was cached.
bool isOffline(const std::exception& error) {
    // A FetchError is decided here and never reaches the resolver test. One blocked for a reason
    // other than the air gap is not offline, so failedState shows its description instead.
    if (const auto* fetch = dynamic_cast<const FetchError*>(&error))
        return fetch->kind() == FetchError::Kind::noTransport ||
               (fetch->kind() == FetchError::Kind::blocked && fetch->decision() == EgressDecision::blockedByAirGap);
    const auto* resolver = dynamic_cast<const ResolverError*>(&error);
    return resolver && resolver->kind() == ResolverError::Kind::notResolvedOffline;
}

// A source's state after a failed request: offline, or the description in parentheses.
SourceState failedState(const std::exception& error) {
    return isOffline(error) ? SourceState::offline() : SourceState::absent("(" + describe(error) + ")");
}

// True only for text classified as a PDB accession; a UniProt accession gives false. The
// normalised form is written only on success, so on false the caller's string keeps what it held.
bool isPDBID(const std::string& text, std::string* normalised = nullptr) {
    const auto classified = Accession::classify(text);
    const auto* accession = std::get_if<Accession>(&classified);
    if (!accession || accession->kind() != Accession::Kind::pdb) return false;
    if (normalised) *normalised = accession->normalised();
    return true;
}

// A component code names a file and a URL: only letters and digits reach either.
bool usableComponentCode(std::string_view code) {
    // "ATP" passes; an empty code, a six-letter code or "A/B" does not. With separators and dots
    // refused, the code cannot lead out of the folder it is joined to.
    if (code.empty() || code.size() > 5) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Tells apart the two readings of a SIFTS 404: a structure with protein that has no mapping, and
// one with no protein to map.
bool hasPolypeptide(const Structure& structure) {
    for (const auto& [id, entity] : structure.entities)
        if (entity.polymerKind == PolymerKind::polypeptide) return true;
    return false;
}

// The first author chain in text order; "A" when there is none.
std::string lookupChain(const Structure& structure) {
    // The comparison is by text and not by number: chains "B", "10" and "2" give "10". The result
    // does not depend on the order of the chains in the file.
    std::optional<std::string> first;
    for (const Chain& chain : structure.chains)
        if (!first || chain.authAsymID < *first) first = chain.authAsymID;
    return first.value_or("A");
}

// The SIFTS mapping and UniProt entry of the looked-up chain; or the state the lookup ends with.
struct EntryStage {
    // May be set together with stopped, when SIFTS answered and a later step failed; the landing
    // hands the mapping on in that case too.
    std::optional<SiftsMapping> mapping;
    std::optional<std::string> accession;
    std::optional<UniProtEntry> entry;
    std::vector<Chip> chips;
    // Empty on return only when mapping, accession and entry are all set. The family lookups
    // dereference those three unchecked, so they may start only when this is empty.
    std::optional<SourceState> stopped;
};

// What the family services said: Pfam domains, the KLIFS record and pocket, GPCRdb numbering.
struct FamilyStage {
    // The Pfam, KLIFS and GPCRdb steps fill one FamilyStage from three threads without a lock.
    // That works because each step writes only its own fields; a field written by two of them
    // would need a mutex.
    std::optional<std::vector<PfamDomain>> pfamDomains;
    MotifMap domainMap;
    std::vector<Chip> pfamChips;
    bool klifsAnswered = false; // the structure list arrived, so klifsEntry takes what it says
    std::optional<KlifsStructure> klifsEntry;
    // Stays empty when the pocket maps onto no residue, so an empty map never competes with the
    // other motif answers.
    std::optional<Answer> klifsAnswer;
    std::vector<Chip> klifsChips;
    std::optional<Answer> gpcrdbAnswer;
    std::vector<Chip> gpcrdbChips;
};

// Runs on a lookup worker and makes two requests in turn, SIFTS for the chain's accession and
// UniProt for that accession's entry. Failures come back as the stopped state, so the landing has
// one result to read whichever step ended the lookup.
EntryStage askForEntry(const std::shared_ptr<Fetcher>& fetcher, const Structure& structure, const std::string& pdb,
                       const std::string& chain) {
    EntryStage stage;
    // A 404 for a structure with only nucleic acid gives "(no protein chains)"; with a polypeptide
    // it gives "(no UniProt mapping)". Other errors go through failedState, which separates
    // offline from the rest.
    const auto fail = [&](const std::exception& error) {
        if (isNotFound(error))
            stage.stopped =
                SourceState::absent(hasPolypeptide(structure) ? "(no UniProt mapping)" : "(no protein chains)");
        else
            stage.stopped = failedState(error);
    };
    try {
        EntityResolver resolver(fetcher);
        const SiftsMapping mapping = resolver.sifts(pdb, "annotate " + pdb + " chain " + chain);
        const std::vector<std::string> accessions = mapping.accessions(chain);
        if (accessions.empty()) {
            stage.stopped = SourceState::absent("(no UniProt mapping)");
            return stage;
        }
        // Stored before the accession is checked and the entry asked for, so the mapping survives
        // a failure in either step.
        stage.mapping = mapping;
        // A chain mapped to several accessions is described by the first alone; the Pfam and
        // GPCRdb steps then use that same accession.
        const std::string& accession = accessions.front();
        // The accession comes from a reply and goes into three request paths.
        if (!Accession::isUniProt(accession)) {
            stage.stopped = SourceState::absent(unusableIdentifier);
            return stage;
        }
        stage.accession = accession;
        stage.entry = fetcher->fetchRead(Connectors::uniprot(), "entry", accession, "annotations for " + accession,
                                         [](const auto& body) { return UniProtFeatures::parse(bytesText(body)); });
        stage.chips = MarginPanels::uniprotChips(*stage.entry, mapping, structure, chain);
    } catch (const UniProtError&) {
        // This handler has to stand before the general one, so that an unreadable entry gets these
        // words instead of the exception's own.
        stage.stopped = SourceState::absent("(the UniProt entry could not be read)");
    } catch (const std::exception& error) {
        fail(error);
    }
    return stage;
}

// Needs an entry stage that was not stopped, since it dereferences both the accession and the
// mapping.
void askPfam(Fetcher& fetcher, const Structure& structure, const EntryStage& entry, const std::string& chain,
             FamilyStage& stage) {
    const std::string& accession = *entry.accession;
    try {
        std::vector<PfamDomain> domains =
            fetcher.fetchRead(Connectors::pfam(), "entries", accession, "Pfam domains for " + accession,
                              [](const auto& body) { return Pfam::parse(bytesText(body)); });
        stage.domainMap = DomainAnnotations::assign(domains, structure, *entry.mapping);
        stage.pfamChips = MarginPanels::pfamChips(domains, accession, *entry.mapping, structure, chain);
        // Moved in last, because the two calls above still read the list, and because a set
        // pfamDomains tells the landing that domainMap and the chips were completed too. If either
        // call throws, the landing leaves the domains alone.
        stage.pfamDomains = std::move(domains);
    } catch (const std::exception& error) {
        stage.pfamChips = {failureChip("Pfam", failedState(error))};
    }
}

// Asks twice: the PDB id gives the structure records, and the first record's structure ID gives
// the pocket residues. The second request is skipped when there are no records.
void askKlifs(Fetcher& fetcher, const Structure& structure, const std::string& pdb, FamilyStage& stage) {
    std::vector<KlifsStructure> records;
    try {
        records = fetcher.fetchRead(
            Connectors::klifs(), "structures", pdb, "KLIFS pocket for " + pdb,
            [&stage](const auto& body) {
                // Marked as soon as the body arrives and before it is parsed. A failed request
                // leaves it false, and the landing then does not call takeKlifs at all.
                stage.klifsAnswered = true;
                return Klifs::parseStructures(bytesText(body));
            },
            {{"pdb-codes", text::lowercased(pdb)}});
    } catch (const std::exception& error) {
        stage.klifsChips = {failureChip("KLIFS", failedState(error))};
        return;
    }
    // An empty list is an answer and not a failure: klifsAnswered is already true, so the landing
    // passes on an empty klifsEntry.
    if (records.empty()) {
        stage.klifsChips = {failureChip("KLIFS", SourceState::absent("(not a kinase)"))};
        return;
    }
    const KlifsStructure& record = records.front();
    // Kept before the pocket is asked for, so the record is still taken when that second request
    // fails.
    stage.klifsEntry = record;
    try {
        const std::string number = std::to_string(record.structureID);
        const std::vector<KlifsPosition> pocket = fetcher.fetchRead(
            Connectors::klifs(), "pocket", number, "KLIFS pocket residues for " + pdb,
            [](const auto& body) { return Klifs::parsePocket(bytesText(body)); }, {{"structure_ID", number}});
        // The pocket is placed on the chain the KLIFS record names, which need not be the chain
        // looked up in SIFTS.
        MotifMap motifs = MotifGrouping::map(pocket, structure, record.chain);
        if (!motifs.empty()) stage.klifsAnswer = Answer{"KLIFS", std::move(motifs)};
        stage.klifsChips = MarginPanels::klifsChips(record, pocket, structure);
    } catch (const std::exception& error) {
        stage.klifsChips = {failureChip("KLIFS", failedState(error))};
    }
}

// Needs the UniProt entry as well as its accession and mapping: the entry's name, and not the
// accession, is what GPCRdb is asked for.
void askGPCRdb(Fetcher& fetcher, const Structure& structure, const EntryStage& entry, const std::string& chain,
               FamilyStage& stage) {
    // The entry name comes from a reply and goes into the request path.
    const std::optional<std::string> name = GPCRdb::proteinName(entry.entry->name);
    if (!name) {
        stage.gpcrdbChips = {failureChip("GPCRdb", SourceState::absent(unusableIdentifier))};
        return;
    }
    try {
        const std::vector<GPCRdbResidue> residues =
            fetcher.fetchRead(Connectors::gpcrdb(), "residues", *name, "GPCRdb numbering for " + *name,
                              [](const auto& body) { return GPCRdb::parse(bytesText(body)); });
        const std::string& accession = *entry.accession;
        MotifMap motifs = MarginPanels::gpcrdbMotifs(residues, accession, *entry.mapping, structure, chain);
        if (!motifs.empty()) stage.gpcrdbAnswer = Answer{"GPCRdb", std::move(motifs)};
        stage.gpcrdbChips = MarginPanels::gpcrdbChips(residues, accession, *entry.mapping, structure, chain);
    } catch (const std::exception& error) {
        // Only a 404 is read as "(not a GPCR)". Any other failure leaves that question open and is
        // shown as offline or with its description.
        stage.gpcrdbChips = {
            failureChip("GPCRdb", isNotFound(error) ? SourceState::absent("(not a GPCR)") : failedState(error))};
    }
}
} // namespace

// MARK: the lookups' own road

std::shared_ptr<Fetcher> ScriptSession::lookupFetcher(std::shared_ptr<ContentCache> cache,
                                                      std::set<std::string> hosts) const {
    // Callers pass the hosts of just the connectors they will ask. A lookup that gains a connector
    // needs that connector's host in its set as well.
    const NetworkPolicy policy(requests.airGapped, {EgressClass::accession}, std::move(hosts));
    return std::make_shared<Fetcher>(std::move(cache), fetches.ledger(), policy, fetches.transport());
}

namespace {

// The lookup workers still running in the process. Never destroyed, since a
// worker may outlive main.
struct LookupWorkers {
    // Guards running. The condition variable is signalled after a worker has counted itself out.
    std::mutex lock;
    std::condition_variable ended;
    std::int64_t running = 0;
};
LookupWorkers& lookupWorkers() {
    static auto* workers = new LookupWorkers;
    return *workers;
}

} // namespace

// Runs the work on a detached thread and its results on the main actor's scheduler. The work
// itself must not touch the session, which may be gone by then; whatever reads or changes the
// session goes into a landing passed to hand. The number from lookupStarted is given back through
// lookupLanded once the landings have run.
void ScriptSession::startLookup(std::string asked, std::function<void(const LookupHand& hand)> work) {
    const std::int64_t started = fetches.lookupStarted(std::move(asked));
    // The worker holds its own share of the scheduler, so it can still post after the session that
    // started it has ended.
    std::shared_ptr<Scheduler> scheduler = MainActor::sharedScheduler();
    std::weak_ptr<bool> alive = alive_;
    {
        std::lock_guard guard(lookupWorkers().lock);
        // Counted before the thread exists. Counting inside the thread would let
        // awaitLookupWorkers see zero while a worker was about to begin.
        lookupWorkers().running += 1;
    }
    std::thread([this, scheduler, alive, started, work = std::move(work)]() mutable {
        // Holds references to the thread's own captures, so it is valid only while the work runs;
        // a landing must not keep it. A landing that needs more work calls startLookup again and
        // gets a new one.
        const LookupHand hand = [&scheduler, &alive](std::function<void()> landing) {
            scheduler->post([alive, landing = std::move(landing)] {
                // Tested when the landing runs and not when it is posted, since the session can
                // end in between.
                if (!alive.expired()) landing();
            });
        };
        work(hand);
        // Releases what the work captured, such as the fetcher and the structure copy, before this
        // worker is counted out. The lambda is mutable for this reason.
        work = nullptr;
        // Posted last, so every landing of the work has run by then.
        scheduler->post([this, alive, started] {
            if (alive.expired()) return;
            fetches.lookupLanded(started);
        });
        {
            std::lock_guard guard(lookupWorkers().lock);
            // Changed under the lock, so a waiter cannot test the count, miss this change and then
            // sleep through the signal.
            lookupWorkers().running -= 1;
        }
        lookupWorkers().ended.notify_all();
    }).detach();
}

// Waits for the workers of the whole process, not just this session's, and returns false if some
// still run when the time is up. It runs no landings: after a true result posted landings may
// still be waiting, and the UniProt landing can start a further worker when it runs.
bool ScriptSession::awaitLookupWorkers(double seconds) {
    std::unique_lock guard(lookupWorkers().lock);
    return lookupWorkers().ended.wait_for(guard, std::chrono::duration<double>(seconds),
                                          [] { return lookupWorkers().running == 0; });
}

// MARK: UniProt, SIFTS and the families

void ScriptSession::fetchUniProtAnnotations(const Structure& adopted, std::int64_t generation) {
    // One watchdog covers both stages, so the 20 s run from here to the last family answer and do
    // not start again for Pfam, KLIFS and GPCRdb. It starts before the checks below, which is why
    // the early exits go through stop. If it fires, nothing is aborted: an answer that comes later
    // still lands while the generation is current.
    std::shared_ptr<ScheduledWork> watchdog = MainActor::scheduler().after(watchdogSeconds, [this, generation] {
        if (lookupIsCurrent(generation)) annotations.stopIfUnanswered(SourceState::absent("(no answer in 20 s)"));
    });
    const auto stop = [&](SourceState state) {
        watchdog->cancel();
        annotations.stop(std::move(state));
    };
    std::string pdb;
    // On success pdb holds the normalised id used in the requests; a structure whose id is not a
    // PDB id ends here with nothing asked.
    if (!isPDBID(std::string(text::trimmedOf(adopted.id, " \t")), &pdb))
        return stop(SourceState::absent("(no PDB id)"));
    if (!requests.networkReachable) return stop(SourceState::offline());
    std::shared_ptr<ContentCache> cache = structureCache();
    if (!cache) return stop(SourceState::absent("(no cache directory)"));
    std::shared_ptr<Fetcher> fetcher =
        lookupFetcher(std::move(cache), {Connectors::sifts().host, Connectors::uniprot().host, Connectors::pfam().host,
                                         Connectors::klifs().host, Connectors::gpcrdb().host});
    const std::string chain = lookupChain(adopted);

    // The structure is captured by value, because the worker and its landings run after the
    // caller's reference may have gone.
    startLookup("SIFTS and UniProt", [this, fetcher, adopted, pdb, chain, generation,
                                      watchdog](const LookupHand& hand) {
        const EntryStage entry = askForEntry(fetcher, adopted, pdb, chain);
        hand([this, fetcher, entry, adopted, pdb, chain, generation, watchdog] {
            if (!lookupIsCurrent(generation)) return;
            // Taken even when the lookup stopped later, and before refreshSubdomains below, which
            // needs the mapping to place topology bands.
            if (entry.mapping) annotations.takeMapping(*entry.mapping);
            if (entry.stopped) {
                watchdog->cancel();
                annotations.stop(*entry.stopped);
                return;
            }
            // The motifs computed for the structure itself go in with the entry, if it has any.
            annotations.takeEntry(entry.entry, computedAnswer(adopted));
            refreshSubdomains();
            // The first number counts all the features, the withheld ones included: 40 features
            // with 12 withheld read "40 features, 12 not shown".
            cards.note("UniProt " + *entry.accession + " \u00b7 " + entry.entry->name + " \u00b7 " +
                       std::to_string(entry.entry->features.size()) + " features, " +
                       std::to_string(UniProtFeatures::withheld(entry.entry->features)) + " not shown");
            // Started from the landing, so the entry is in place before the slower family services
            // answer. The watchdog is handed on and still running.
            startLookup("Pfam, KLIFS and GPCRdb", [this, fetcher, entry, adopted, pdb, chain, generation,
                                                   watchdog](const LookupHand& hand) {
                // The three services know nothing of each other: asked side by side,
                // the slowest alone sets how long they take.
                FamilyStage families;
                // Both threads refer to locals of this lambda, so they must be joined before
                // families is moved into the landing. The functions they run turn their errors
                // into chips, because an exception that leaves a thread's function ends the
                // process. GPCRdb is asked on this worker itself, which saves a third thread.
                std::thread pfam([&] { askPfam(*fetcher, adopted, entry, chain, families); });
                std::thread klifs([&] { askKlifs(*fetcher, adopted, pdb, families); });
                askGPCRdb(*fetcher, adopted, entry, chain, families);
                pfam.join();
                klifs.join();
                hand([this, entry, families = std::move(families), adopted, generation, watchdog] {
                    if (!lookupIsCurrent(generation)) return;
                    watchdog->cancel();
                    // The chips are joined in a fixed order, UniProt, Pfam, KLIFS, GPCRdb and then
                    // sites, whichever service answered first.
                    std::vector<Chip> chips = entry.chips;
                    if (families.pfamDomains) {
                        // The list is taken even when no domain falls on a residue of this
                        // structure; adoptDomains then returns at once on the empty map.
                        annotations.takeDomains(*families.pfamDomains);
                        adoptDomains(families.domainMap);
                    }
                    chips.insert(chips.end(), families.pfamChips.begin(), families.pfamChips.end());
                    if (families.klifsAnswered) annotations.takeKlifs(families.klifsEntry);
                    if (families.klifsAnswer) annotations.addMotifAnswer(*families.klifsAnswer);
                    chips.insert(chips.end(), families.klifsChips.begin(), families.klifsChips.end());
                    if (families.gpcrdbAnswer) annotations.addMotifAnswer(*families.gpcrdbAnswer);
                    chips.insert(chips.end(), families.gpcrdbChips.begin(), families.gpcrdbChips.end());
                    // Chosen only after the KLIFS and GPCRdb answers have been added, so that both
                    // take part in the precedence.
                    if (const std::optional<Answer> best = MotifPrecedence::best(annotations.motifAnswers())) {
                        const MotifRegions::Split split = MotifRegions::split(best->assignment, adopted);
                        // Must come before adoptMotifs, which reads the motif map, the sites and
                        // the source back from annotations and copies them onto the shown
                        // structure. The site chips below read the same stored map.
                        annotations.takeMotifs(split.regions, split.sites, best->source);
                        adoptMotifs();
                        const std::vector<Chip> sites =
                            MarginPanels::siteChips(annotations.siteMap(), best->source, adopted);
                        chips.insert(chips.end(), sites.begin(), sites.end());
                    }
                    // Comes last, once the domain, motif and site chips are all in the list;
                    // adding chips after this call would change nothing, as the list has been
                    // moved away.
                    annotations.finish(std::move(chips));
                });
            });
        });
    });
}

// Follows the lookup in the order it runs: first the UniProt state, then the Pfam chip, then the
// case where nothing failed but no domain was placed. With the state absent for "(no PDB id)", the
// sentence ends "and that lookup ended without them: no PDB id".
std::string ScriptSession::missingDomainsReason() const {
    using Kind = SourceState::Kind;
    // A source's reason is in parentheses, as its chip shows it.
    const auto bare = [](const std::string& reason) {
        // "(not a kinase)" becomes "not a kinase", and text without both parentheses is returned
        // as it is. The size test comes first because front and back may not be called on an empty
        // string.
        return std::string(reason.size() >= 2 && reason.front() == '(' && reason.back() == ')'
                               ? std::string_view(reason).substr(1, reason.size() - 2)
                               : std::string_view(reason));
    };
    const std::string lookup = "Domains come from Pfam, keyed by the UniProt accession SIFTS maps chain " +
                               (shown.structure() ? lookupChain(*shown.structure()) : std::string("A")) +
                               " to, and that lookup ";
    // Offline covers the air gap too, which the user turns off, unlike a missing network.
    const std::string offline = requests.airGapped.get() ? "the air gap is on" : "QUIB is offline";
    const ShellAnnotations& said = annotations;
    // Only a ready state goes on to the chips; the other three explain the missing domains by
    // themselves.
    switch (said.uniprotState().kind) {
    case Kind::pending: return lookup + "has not answered";
    case Kind::offline: return lookup + "could not run: " + offline;
    case Kind::absent: return lookup + "ended without them: " + bare(said.uniprotState().reason);
    case Kind::ready: break;
    }
    const std::string accession = said.uniprotEntry() ? said.uniprotEntry()->accession : std::string("the entry");
    if (said.uniprotResult())
        for (const Chip& chip : *said.uniprotResult()) {
            // The first Pfam chip that is not ready decides the wording; chips of other sources
            // have no bearing on domains.
            if (chip.source != "Pfam" || chip.state.kind == Kind::ready) continue;
            if (chip.state.kind == Kind::offline) return lookup + "could not ask Pfam: " + offline;
            return lookup + "ended at Pfam for " + accession + ": " + bare(chip.state.reason);
        }
    // Reached when no Pfam chip reports a failure, which leaves the placing on residues as the
    // explanation.
    return lookup + "found Pfam domains of " + accession + " on none of this structure's residues";
}

void ScriptSession::adoptDomains(const std::map<std::int64_t, std::string>& domains) {
    if (domains.empty() || !shown.structure()) return;
    // The same domains again raise no change and no domainsChanged.
    if (shown.structure()->domains == domains) return;
    Structure updated = *shown.structure();
    updated.domains = domains;
    updated.domainSource = "Pfam";
    // The bands are worked out on the copy before it is shown, so domains and subdomains arrive in
    // one change.
    refreshSubdomains(updated);
    adoptDomainChange(std::move(updated));
}

// Works on the structure it is given and shows nothing itself. Topology from the UniProt features
// is tried first, then the kinase lobes. When neither gives an assignment, or too few bands
// remain, the structure keeps the subdomains it came with.
void ScriptSession::refreshSubdomains(Structure& on) const {
    // Bands exist only inside domains, so without domains the labels, their order and their source
    // are cleared together.
    if (!on.domains) {
        on.subdomains.reset();
        on.subdomainOrder.reset();
        on.subdomainSource.reset();
        return;
    }
    const std::optional<UniProtEntry>& entry = annotations.uniprotEntry();
    const std::vector<UniProtFeature> features = entry ? entry->features : std::vector<UniProtFeature>{};
    std::optional<Subdomains::Assignment> assignment;
    // Without a SIFTS mapping the features cannot be placed on residues, so the kinase lobes are
    // the only source left.
    if (const auto& mapping = annotations.siftsMapping()) assignment = Subdomains::topology(features, on, *mapping);
    if (!assignment) assignment = Subdomains::kinaseLobes(on);
    if (!assignment) return;
    std::map<std::int64_t, std::string> kept;
    std::set<std::string> labels;
    // Residues outside the domains are dropped. If 5 is labelled a, and 6 and 90 are labelled b,
    // domains on 5 and 6 keep both labels, while domains on 6 and 90 leave only b and the function
    // returns below.
    for (const auto& [residue, label] : assignment->labels)
        if (on.domains->contains(residue)) {
            kept.emplace(residue, label);
            labels.insert(label);
        }
    // A single band would divide nothing, so at least two different labels are required.
    if (labels.size() < 2) return;
    std::vector<std::string> order;
    // Keeps the assignment's order but drops labels that lost all their residues, so each label in
    // the order is also found in the map.
    for (const std::string& label : assignment->order)
        if (labels.contains(label)) order.push_back(label);
    on.subdomains = std::move(kept);
    on.subdomainOrder = std::move(order);
    on.subdomainSource = assignment->source;
}

// Runs again whenever an input of the bands arrives: the UniProt entry brings the features, and
// adoptMotifs brings the hinge motif. Before there are domains it does nothing.
void ScriptSession::refreshSubdomains() {
    if (!shown.structure() || !shown.structure()->domains) return;
    Structure updated = *shown.structure();
    refreshSubdomains(updated);
    // Unchanged labels end here, so repeated calls do not raise domainsChanged.
    if (updated.subdomains == shown.structure()->subdomains) return;
    adoptDomainChange(std::move(updated));
}

// The structure is replaced before the notice goes out, so whoever reacts to domainsChanged
// already finds the new domains.
void ScriptSession::adoptDomainChange(Structure updated) {
    shown.change(std::move(updated));
    domainsChanged();
}

// Gives an answer only when the motifs come from a computed family. Motifs with another source are
// left out, so a service's result is not offered again as a computed one.
std::optional<MotifPrecedence::Answer> ScriptSession::computedAnswer(const Structure& in) {
    if (!in.motifSource || !ComputedFamilies::isComputed(in.motifSource)) return std::nullopt;
    MotifMap assigned = MotifNames::assignedMotifs(in);
    if (assigned.empty()) return std::nullopt;
    return Answer{*in.motifSource, std::move(assigned)};
}

// MARK: ligand components

void ScriptSession::fetchLigandComponent(const std::string& code) {
    // Several structures can hold the same ligand; a code already known is not asked for a second
    // time.
    if (ligands.known(code)) return;
    // The code comes from the structure file and names a file and a URL.
    if (!usableComponentCode(code)) {
        ligands.fail(code, "unusable identifier");
        return;
    }
    // From here on each way out also calls answered, except a landing that a reset has made void.
    // The refusal above needs no such call, as nothing was asked yet.
    ligands.ask(code);
    // A local dictionary folder comes before the network and is read even when offline. An unset
    // or empty variable skips it, and the read is bounded by limits::component.
    if (const char* folder = std::getenv("QUIB_CCD_DIR"); folder && *folder) {
        try {
            adoptLigandEntry(code, ChemComponent::definitionOf(
                                       files::readWhole(std::filesystem::path(folder) / (code + ".cif"),
                                                        limits::component),
                                       code));
            ligands.answered(code);
            return;
        } catch (const std::exception&) {
            // A local file that cannot be used sends the lookup to the network.
        }
    }
    if (!requests.networkReachable) {
        ligands.fail(code, "offline, and the dictionary entry is not cached");
        ligands.answered(code);
        return;
    }
    // The reset count is compared here and not the adoption generation: a definition belongs to
    // its code and not to one structure, so it still lands after another structure is adopted.
    const std::int64_t resets = sessionResets_;
    std::shared_ptr<ScheduledWork> watchdog = MainActor::scheduler().after(watchdogSeconds, [this, code, resets] {
        if (resets == sessionResets_) ligands.failIfUnanswered(code, "no answer in 20 s");
    });
    std::shared_ptr<ContentCache> cache = structureCache();
    if (!cache) {
        ligands.fail(code, "no cache directory");
        watchdog->cancel();
        ligands.answered(code);
        return;
    }
    std::shared_ptr<Fetcher> fetcher = lookupFetcher(std::move(cache), {Connectors::ccd().host});
    startLookup("the dictionary entry for " + code, [this, fetcher, code, resets, watchdog](const LookupHand& hand) {
        std::optional<ChemComponent> component;
        std::string failure;
        try {
            component = fetcher->fetchRead(Connectors::ccd(), "component", code, "ligand card for " + code,
                                           [&code](const auto& body) { return ChemComponent::definitionOf(bytesText(body), code); });
        } catch (const std::exception& error) {
            // Either component is set or the error is described here, and the landing chooses
            // between the two by testing component.
            failure = describe(error);
        }
        hand([this, code, resets, watchdog, component = std::move(component), failure = std::move(failure)] {
            // A reset empties the lookups' fields: what was asked for before it lands nowhere.
            if (resets != sessionResets_) return;
            watchdog->cancel();
            ligands.answered(code);
            if (component) {
                adoptLigandEntry(code, *component);
                // The definition came after all: the watchdog's text goes.
                ligands.withdrawFailure(code, "no answer in 20 s");
            } else {
                ligands.fail(code, failure);
            }
        });
    });
}

// MARK: the error matrix

void ScriptSession::fetchMatrix(const Structure& adopted, std::int64_t generation) {
    if (!requests.networkReachable) {
        matrix.fail("offline");
        return;
    }
    std::shared_ptr<ContentCache> cache = structureCache();
    if (!cache) {
        matrix.fail("no cache directory");
        return;
    }
    // Started only after the network and cache checks, so those two returns have nothing to
    // cancel; the returns below do.
    std::shared_ptr<ScheduledWork> watchdog = MainActor::scheduler().after(watchdogSeconds, [this, generation] {
        if (lookupIsCurrent(generation)) matrix.failIfUnanswered("no answer in 20 s");
    });
    const std::string id(text::trimmedOf(adopted.id, " \t"));
    const bool predicted = adopted.method == ExperimentalMethod::predicted;
    // Holds a UniProt accession for a predicted model and a PDB id for any other structure,
    // matching the connector chosen below.
    std::string accession;
    if (predicted) {
        const std::optional<std::string> carried = uniProtAccession(id);
        if (!carried) {
            matrix.fail("this model's name does not carry a UniProt accession, so there is nothing to ask for");
            watchdog->cancel();
            return;
        }
        accession = *carried;
    } else if (!isPDBID(id, &accession)) {
        matrix.fail("this file has no PDB id, so there is no validation report to ask for");
        watchdog->cancel();
        return;
    }
    // The worker makes the same choice again from predicted. The two must agree, because the
    // fetcher is given only this connector's host.
    const ConnectorManifest& connector = predicted ? Connectors::alphafold() : Connectors::pdbeValidation();
    std::shared_ptr<Fetcher> fetcher = lookupFetcher(std::move(cache), {connector.host});
    startLookup(predicted ? "the aligned-error matrix" : "the validation report",
                [this, fetcher, predicted, accession, generation, watchdog](const LookupHand& hand) {
        std::optional<PredictedAlignedError> pae;
        std::optional<ValidationReport> report;
        std::string failure;
        try {
            // At most one of pae and report is ever set; when the request throws, both stay empty
            // and failure says why.
            if (predicted) {
                pae = fetcher->fetchRead(Connectors::alphafold(), "pae", accession, "PAE matrix for " + accession,
                                         [](const auto& body) { return PredictedAlignedError::read(bytesText(body)); });
            } else {
                report = fetcher->fetchRead(Connectors::pdbeValidation(), "report", accession,
                                            "validation report for " + accession,
                                            [](const auto& body) { return ValidationReport::read(bytesText(body)); });
            }
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        hand([this, generation, watchdog, pae = std::move(pae), report = std::move(report),
              failure = std::move(failure)] {
            // A stale landing leaves the watchdog running, which does no harm: it tests the same
            // generation and then does nothing.
            if (!lookupIsCurrent(generation)) return;
            watchdog->cancel();
            // The answer came after all: the watchdog's text goes.
            if (pae || report)
                matrix.land(pae, report);
            else
                matrix.fail(failure);
        });
    });
}

// MARK: interactions

void ScriptSession::adoptLigandEntry(const std::string& code, ChemComponent component) {
    ligands.take(code, std::move(component));
    // Its formal charges change the salt bridges: a profile made without them is stale.
    shown.forgetInteractions();
}

// Divides the atoms into two sets, so that each atom is in exactly one: waters and polymer
// residues are the environment, and what remains, such as ligands and ions, is the subject.
std::vector<Interactions::Kind> ScriptSession::computeInteractions() const {
    if (!shown.structure()) return {};
    const Structure& s = *shown.structure();
    const std::int64_t n = s.atomCount();
    Selection subject(n), environment(n);
    for (std::int64_t atom = 0; atom < n; ++atom) {
        const std::int64_t row = s.atoms.residueIndex[std::size_t(atom)];
        // Water is tested by name because it lies outside the polymer and would otherwise count as
        // a ligand. The atoms of HOH and of an alanine in a chain go to the environment, those of
        // a bound ATP to the subject.
        if (ComponentCodes::isWater(text::uppercased(s.residue(atom).compID)) || s.inPolymer(row))
            environment.insert(atom);
        else
            subject.insert(atom);
    }
    // A structure of polymer and water alone has nothing to profile.
    if (subject.isEmpty()) return {};
    // The definitions fetched so far lend their formal charges to the salt bridges.
    Interactions::FormalCharges charges;
    // Only nonzero charges are stored, so a component without any looks the same here as one whose
    // definition has not arrived. That is why adoptLigandEntry discards the earlier profile when a
    // definition comes in.
    for (const auto& [code, component] : ligands.entries())
        for (const ChemComponent::Atom& atom : component.atoms)
            if (atom.charge != 0) charges[code][atom.id] = atom.charge;
    return Interactions::profile(s, subject, environment, charges);
}

} // namespace quib
