#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// A built program run with arguments; its standard output and error are read through pipes,
// its standard input is /dev/null (so it never sees a terminal).
class ChildProcess {
public:
    static constexpr int kWaitMs = 20000;

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Ends a program still running with SIGTERM.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The next line of standard output without its line break; empty at its end or after kWaitMs.
    std::string ReadLine();
    // Reads standard output up to a line containing text; false when it ended first.
    bool WaitForLine(const std::string& text, std::string& line);
    // Reads standard error until it holds text; false when it ended first or after kWaitMs.
    bool WaitForError(const std::string& text);
    void Signal(int signal_number);
    // Closes the reading end of standard output, as "| head -1" does after its line: the
    // program's later writes there fail with EPIPE.
    void CloseOutput();
    // Exit code, or -1 when it did not exit normally. Gathers the rest of both outputs.
    int Wait();
    // All standard output read so far (after Wait: all of it), and all standard error after Wait.
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

private:
    void Drain();

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string pending_;  // read from standard output, not yet handed out as a line
    std::string errors_;
};

// The port of a simulator's line "listening on 127.0.0.1:PORT (...)", else 0.
int ListeningPort(const std::string& line);

}  // namespace testsupport
