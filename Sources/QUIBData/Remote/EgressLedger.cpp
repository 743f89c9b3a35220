/*
 * Keeps a list of egress records in memory and, when given a path, mirrors it to a file of one
 * JSON object per line. Opening a ledger reads that file back through fromJSON; record adds to
 * memory first and then appends the line that json produces. The queries all start from a copy
 * taken under the mutex and filter or print it without holding the lock. Trouble with the file is
 * not raised as an error, so memory may hold records the file lacks.
 */
#include "QUIBData/Remote/EgressLedger.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/JSONLimits.hpp"

namespace quib {

using Json = nlohmann::json;

// For people, not for reading back: an arrow marks a record that left the machine, a crossed sign
// one that did not.
std::string EgressRecord::line() const {
    return dates::iso8601(timestamp) + (leftMachine() ? " \u2192 " : " \u2A2F ") + host + path + " [" +
           std::string(egressClass.rawValue()) + "] " + std::string(decision.rawValue()) + " \u2014 " + reason +
           " \u2014 sent: " + payloadDescription;
}

std::string EgressRecord::json() const {
    // The ordered type keeps the members in this sequence in the file; the plain one would sort
    // them by name.
    nlohmann::ordered_json object = {{"timestamp", dates::iso8601(timestamp)},
                                     {"connector", connector},
                                     {"host", host},
                                     {"path", path},
                                     {"egressClass", egressClass.rawValue()},
                                     {"decision", decision.rawValue()},
                                     {"reason", reason},
                                     {"payloadDescription", payloadDescription},
                                     {"payloadBytes", payloadBytes}};
    // The two optional members are written only when they say something, and fromJSON reads their
    // absence as no digest and false.
    if (payloadDigest) object["payloadDigest"] = *payloadDigest;
    if (reachedHost) object["reachedHost"] = true;
    // Invalid UTF-8 in a caller's text is replaced rather than failing the line.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns nullopt for text that is too large, malformed, or short of a required field, and doesn't
// throw on bad JSON. The names must match those json writes.
std::optional<EgressRecord> EgressRecord::fromJSON(std::string_view text) {
    // A record is one flat object of a few hundred bytes.
    static constexpr JSONLimits recordLimits{64u << 10, 4, "ledger records"};
    if (recordLimits.refusal(text, "the record")) return std::nullopt;
    const Json value = Json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    // Gives a pointer into the parsed value, or null when the member is absent or not text, so one
    // test below covers all eight fields.
    auto text_ = [&](const char* key) -> const std::string* {
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string *timestamp = text_("timestamp"), *connector = text_("connector"), *host = text_("host"),
                      *path = text_("path"), *egress = text_("egressClass"), *decision = text_("decision"),
                      *reason = text_("reason"), *description = text_("payloadDescription");
    auto bytes = value.find("payloadBytes");
    if (!timestamp || !connector || !host || !path || !egress || !decision || !reason || !description ||
        bytes == value.end() || !bytes->is_number_integer())
        return std::nullopt;
    const auto when = dates::parseISO8601(*timestamp);
    const auto egressClass = EgressClass::fromRawValue(*egress);
    const auto decided = EgressDecision::fromRawValue(*decision);
    // Text of the right type can still be an unknown class or decision or a bad date; the record
    // is dropped then, and the three values are dereferenced only after this test.
    if (!when || !egressClass || !decided) return std::nullopt;
    EgressRecord record{*when,        *connector,   *host,
                        *path,        *egressClass, *decided,
                        *reason,      *description, bytes->get<std::int64_t>(),
                        std::nullopt, false};
    auto digest = value.find("payloadDigest");
    // A null digest counts as absent, but one of another type spoils the record. A reachedHost
    // that is no boolean merely reads as false.
    if (digest != value.end() && !digest->is_null()) {
        if (!digest->is_string()) return std::nullopt;
        record.payloadDigest = digest->get<std::string>();
    }
    auto reached = value.find("reachedHost");
    record.reachedHost = reached != value.end() && reached->is_boolean() && reached->get<bool>();
    return record;
}

EgressLedger::EgressLedger(std::optional<std::filesystem::path> fileURL) : fileURL_(std::move(fileURL)) {
    if (!fileURL_) return;
    std::string text;
    try {
        text = files::readWhole(*fileURL_);
    } catch (const std::exception&) {
        // The path is kept, so a ledger whose file doesn't exist yet starts empty and creates it
        // with the first record.
        return;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line feed. For "a\n\nb" the rounds see "a", an empty line
        // that is skipped, and "b" ending at the text's size.
        if (end == std::string::npos) end = text.size();
        // A line that doesn't parse is passed over, and the lines after it still load.
        if (end > start)
            if (auto record = EgressRecord::fromJSON(std::string_view(text).substr(start, end - start)))
                entries_.push_back(std::move(*record));
        start = end + 1;
    }
}

EgressLedger& EgressLedger::operator=(EgressLedger&& other) {
    // Without this test a self-assignment would lock the same mutex twice.
    if (this == &other) return *this;
    // Takes both mutexes without risk of deadlock, even when two threads assign the same pair in
    // opposite directions. The mutexes themselves stay with their objects.
    std::scoped_lock both(lock_, other.lock_);
    entries_ = std::move(other.entries_);
    fileURL_ = std::move(other.fileURL_);
    // A moved-from vector has no promised content; clearing it makes the source certainly empty.
    other.entries_.clear();
    return *this;
}

namespace {

// One write per line, appended, so lines from several writers never interleave;
// a torn last line (no line feed) is closed first so it never swallows this one.
void append(const std::filesystem::path& path, std::string line) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // Opened for reading too, because the last byte is looked at below. A failed folder creation
    // shows up here as a failed open, and the line is then given up.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        char last = '\n';
        // After a torn `{"time` the new text starts with a line feed, so the fragment stays alone
        // on its line and is skipped at the next load.
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    ::close(fd);
}

} // namespace

// The mutex is held through the file write, so records from one ledger appear in the file in the
// same order as in memory.
void EgressLedger::record(EgressRecord record) {
    std::lock_guard guard(lock_);
    entries_.push_back(record);
    if (!fileURL_) return;
    std::string line;
    try {
        line = record.json() + "\n";
    } catch (const std::exception&) {
        return;
    }
    append(*fileURL_, std::move(line));
}

std::vector<EgressRecord> EgressLedger::all() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::vector<EgressRecord> EgressLedger::departed() const {
    // Works on the copy from all, so recording goes on meanwhile. all takes the mutex itself, and
    // calling it with the mutex held would lock it twice.
    std::vector<EgressRecord> records = all();
    std::erase_if(records, [](const EgressRecord& r) { return !r.leftMachine(); });
    return records;
}

std::vector<EgressRecord> EgressLedger::departedCarrying(EgressClass atLeast) const {
    std::vector<EgressRecord> records = departed();
    // Relies on the ordering of EgressClass: records of the given class itself are kept, lower
    // ones removed.
    std::erase_if(records, [&](const EgressRecord& r) { return r.egressClass < atLeast; });
    return records;
}

std::string EgressLedger::report() const {
    // One snapshot serves both the counts and the lines, so the heading agrees with the list even
    // while records arrive. With two records, one of them departed, it says 2 considered and 1
    // left.
    const std::vector<EgressRecord> records = all();
    std::size_t left = 0;
    for (const EgressRecord& r : records) left += r.leftMachine() ? 1 : 0;
    std::string text = "QUIB egress ledger \u2014 " + std::to_string(records.size()) + " request(s) considered, " +
                       std::to_string(left) + " left this machine\n";
    // The rule character takes several bytes in UTF-8, so it is appended as a string 72 times and
    // not as a repeated char.
    for (int k = 0; k < 72; ++k) text += "\u2500";
    // The line feed goes before each record, so the report ends without one.
    for (const EgressRecord& r : records) text += "\n" + r.line();
    return text;
}

} // namespace quib
