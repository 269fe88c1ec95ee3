/*
 * Lets a test read back the debug output written while it runs, either as raw text or as the list
 * of modules that reported errors. The sink gets no object pointer, so the text lives in static
 * storage shared by all instances under one mutex. A capture made inside another one therefore
 * clears what the outer one has collected.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "_zel/zel_Object/ZelTrace.h"
#include "platform/DebugOutput.h"

namespace zeltest {

// Collects the debug output for the lifetime of the object, with the trace switch as asked;
// restores the previous sink and switch afterwards.
class TraceCapture {
public:
    explicit TraceCapture(bool trace_enabled = true)
        : previous_sink_(platform::SetDebugOutputSink(&Collect)), previous_enabled_(ZelIsTraceEnabled()) {
        // The sink is already installed here, so clearing afterwards also drops any text that
        // arrived in between.
        std::lock_guard<std::mutex> lock(Mutex());
        Storage().clear();
        ZelSetTraceEnabled(trace_enabled);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    ~TraceCapture() {
        ZelSetTraceEnabled(previous_enabled_);
        platform::SetDebugOutputSink(previous_sink_);
    }

    std::string Text() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Storage();
    }

    // Module paths of the "ZEL_ERROR" reports, in the order they were written.
    std::vector<std::string> ReportedModules() const {
        static const std::string kFile = " - file: ";
        // Works on a copy, so the lock is not held during the search and later output cannot shift
        // the positions.
        const std::string text = Text();
        std::vector<std::string> modules;
        for (size_t at = text.find("ZEL_ERROR #"); at != std::string::npos;
             at = text.find("ZEL_ERROR #", at + 1)) {
            const size_t begin = text.find(kFile, at);
            const size_t end = text.find(", line: ", at);
            // An incomplete report ends the search, and the modules found before it are still
            // returned.
            if (begin == std::string::npos || end == std::string::npos || end < begin) {
                break;
            }
            // From "ZEL_ERROR #-15 - file: _zel/threads/zel_Thread, line: 123" this takes
            // "_zel/threads/zel_Thread", the part between the two markers.
            modules.push_back(text.substr(begin + kFile.size(), end - begin - kFile.size()));
        }
        return modules;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::string& Storage() {
        static std::string storage;
        return storage;
    }
    static void Collect(const char* text, size_t length) {
        std::lock_guard<std::mutex> lock(Mutex());
        Storage().append(text, length);
    }

    platform::DebugOutputSink previous_sink_;
    bool previous_enabled_;
};

}  // namespace zeltest
