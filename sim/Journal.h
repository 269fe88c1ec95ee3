#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

// One journal line: what happened, on which device, when, and its details in order.
struct JournalEntry {
    using Value = std::variant<int64_t, std::string>;

    uint64_t ms = 0;  // device clock
    int32_t device = 0;
    std::string event;
    std::vector<std::pair<std::string, Value>> fields;

    JournalEntry() = default;
    explicit JournalEntry(std::string event_name) : event(std::move(event_name)) {}

    JournalEntry& Add(std::string key, int64_t value);
    JournalEntry& Add(std::string key, std::string value);
    JournalEntry& Add(std::string key, std::string_view value) {
        return Add(std::move(key), std::string(value));
    }
    JournalEntry& Add(std::string key, const char* value) { return Add(std::move(key), std::string(value)); }

    std::optional<int64_t> Number(std::string_view key) const;
    std::optional<std::string> Text(std::string_view key) const;
    // One JSON object without a line break.
    std::string ToJson() const;
};

// Whether a journal keeps its entries in memory for waiting and reading back, or only writes
// them to its file (a long-running simulator).
enum class JournalMemory { kKeep, kFileOnly };

// Thread-safe record of what the simulated devices did: written as JSON lines to a file
// (when one is open) and kept in memory (when asked), so tests can wait on it.
class Journal {
public:
    explicit Journal(JournalMemory memory = JournalMemory::kKeep);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Appends to the file from now on; false when it cannot be opened.
    bool OpenFile(const std::string& path);
    void Record(JournalEntry entry);

    std::vector<JournalEntry> Events(std::string_view event) const;
    // Waits until some entry satisfies the predicate; false when the time-out passed first.
    bool WaitFor(const std::function<bool(const JournalEntry&)>& predicate,
                 std::chrono::milliseconds timeout) const;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    const bool keep_in_memory_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<JournalEntry> entries_;            // guarded by mutex_
    std::unique_ptr<std::FILE, FileCloser> file_;  // guarded by mutex_
};

}  // namespace sim
