/*
 * Records device events and lets other threads read them back or wait for them. Record is the only
 * way in: under the mutex it appends a JSON line to the open file, then stores the entry and wakes
 * the waiters. Events and WaitFor search the stored entries under the same mutex, so they find
 * nothing in a journal that only writes to its file.
 */
#include "sim/Journal.h"

#include <algorithm>

namespace sim {
namespace {

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // char may be signed, and then the bytes of non-ASCII text would be negative and pass for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

JournalEntry& JournalEntry::Add(std::string key, int64_t value) {
    fields.emplace_back(std::move(key), value);
    return *this;
}

JournalEntry& JournalEntry::Add(std::string key, std::string value) {
    fields.emplace_back(std::move(key), std::move(value));
    return *this;
}

// Add never replaces a field, so a key can occur twice; the first one holding a number wins, and a
// text under the same key is passed over.
std::optional<int64_t> JournalEntry::Number(std::string_view key) const {
    for (const auto& [name, value] : fields) {
        if (name == key && std::holds_alternative<int64_t>(value)) {
            return std::get<int64_t>(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> JournalEntry::Text(std::string_view key) const {
    for (const auto& [name, value] : fields) {
        if (name == key && std::holds_alternative<std::string>(value)) {
            return std::get<std::string>(value);
        }
    }
    return std::nullopt;
}

std::string JournalEntry::ToJson() const {
    std::string out =
        "{\"ms\":" + std::to_string(ms) + ",\"device\":" + std::to_string(device) + ",\"event\":";
    AppendJsonString(out, event);
    for (const auto& [name, value] : fields) {
        out += ',';
        AppendJsonString(out, name);
        out += ':';
        if (std::holds_alternative<int64_t>(value)) {
            out += std::to_string(std::get<int64_t>(value));
        } else {
            AppendJsonString(out, std::get<std::string>(value));
        }
    }
    out += '}';
    return out;
}

Journal::Journal(JournalMemory memory) : keep_in_memory_(memory == JournalMemory::kKeep) {}

Journal::~Journal() = default;

bool Journal::OpenFile(const std::string& path) {
    // Opening before taking the lock keeps recorders from waiting on the file system, and a failed
    // open leaves the earlier file in use.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (!file) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // The assignment closes any earlier file, so it needs the lock to keep Record from writing to
    // it meanwhile.
    file_ = std::move(file);
    return true;
}

void Journal::Record(JournalEntry entry) {
    // One lock covers both the write and the store, so the file and the memory hold the entries in
    // the same order.
    std::lock_guard lock(mutex_);
    if (file_) {
        const std::string line = entry.ToJson() + '\n';
        std::fwrite(line.data(), 1, line.size(), file_.get());
        std::fflush(file_.get());  // readers follow the file while the device runs
    }
    if (keep_in_memory_) {
        // The move empties the entry, so the JSON line has to be made before it.
        entries_.push_back(std::move(entry));
        // Waiters may have different predicates, so waking just one could miss the one this entry
        // satisfies.
        recorded_.notify_all();
    }
}

// Gives copies in recording order, which the caller can use after the lock is released.
std::vector<JournalEntry> Journal::Events(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<JournalEntry> found;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(found),
                 [event](const JournalEntry& entry) { return entry.event == event; });
    return found;
}

bool Journal::WaitFor(const std::function<bool(const JournalEntry&)>& predicate,
                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The entries are searched before the first wait, so one recorded earlier counts at once, and
    // each wake-up searches from the start again. The predicate runs with the mutex held and must
    // not call this journal, or it would deadlock. With kFileOnly nothing is stored, so the whole
    // time-out passes.
    return recorded_.wait_for(lock, timeout,
                              [&] { return std::any_of(entries_.begin(), entries_.end(), predicate); });
}

}  // namespace sim
