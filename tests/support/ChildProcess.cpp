/*
 * Spawns a program with its output and error on two pipes and collects what it writes as text.
 * Standard output is kept twice: output_ holds all that was read, pending_ just what ReadLine has
 * not yet handed out. Wait drains both pipes before it reaps the child, and the destructor takes
 * the same path after SIGTERM. Reads poll first, so a silent child costs at most kWaitMs per read.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace testsupport {

namespace {

// One read of what is there; false at the end of the pipe.
bool ReadChunk(int fd, std::string& into) {
    std::array<char, 4096> bytes{};
    const ssize_t count = read(fd, bytes.data(), bytes.size());
    if (count <= 0) {
        return false;
    }
    into.append(bytes.data(), static_cast<size_t>(count));
    return true;
}

bool ReadSome(int fd, std::string& into, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeout_ms) > 0 && ReadChunk(fd, into);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0) {
        return;
    }
    out_ = out[0];
    err_ = err[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec but the copies dup2 makes are not, so the child keeps them
    // only as descriptors 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        // These pointers lead into the strings of all, which must stay unchanged until the spawn
        // is done.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, its reads would never see the end of the pipe.
    close(out[1]);
    close(err[1]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Wait();
    }
    close(out_);
    close(err_);
}

std::string ChildProcess::ReadLine() {
    size_t end = pending_.find('\n');
    while (end == std::string::npos) {
        const size_t before = pending_.size();
        if (!ReadSome(out_, pending_, kWaitMs)) {
            return {};
        }
        // Only the new bytes are added; what pending_ held before is already in output_.
        output_.append(pending_, before, std::string::npos);
        end = pending_.find('\n');
    }
    std::string line = pending_.substr(0, end);
    // With "ab\ncd" pending, end is 2: "ab" is returned and "cd" stays for the next call.
    pending_.erase(0, end + 1);
    return line;
}

bool ChildProcess::WaitForLine(const std::string& text, std::string& line) {
    for (line = ReadLine(); !line.empty() || !pending_.empty(); line = ReadLine()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ChildProcess::WaitForError(const std::string& text) {
    while (errors_.find(text) == std::string::npos) {
        if (!ReadSome(err_, errors_, kWaitMs)) {
            return false;
        }
    }
    return true;
}

void ChildProcess::Signal(int signal_number) {
    if (pid_ > 0) {
        kill(pid_, signal_number);
    }
}

void ChildProcess::CloseOutput() {
    close(out_);
    out_ = -1;
}

void ChildProcess::Drain() {
    // Both pipes at once: a child blocked on a full error pipe would never end its output.
    std::array<pollfd, 2> pipes{pollfd{out_, POLLIN, 0}, pollfd{err_, POLLIN, 0}};
    const std::array<std::string*, 2> texts{&output_, &errors_};
    // After CloseOutput out_ is -1, which poll ignores, so just the error pipe is read.
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (poll(pipes.data(), pipes.size(), kWaitMs) <= 0) {
            return;
        }
        for (size_t i = 0; i < pipes.size(); ++i) {
            if (pipes[i].revents != 0 && !ReadChunk(pipes[i].fd, *texts[i])) {
                pipes[i].fd = -1;  // at its end: poll passes over it
            }
        }
    }
}

int ChildProcess::Wait() {
    if (pid_ <= 0) {
        return -1;
    }
    Drain();
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    // The system may reuse the id once the child is reaped; -1 keeps Signal and the destructor
    // from reaching another process.
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ListeningPort(const std::string& line) {
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    // stoi stops at the first character that is no digit, so "4001 (x)" gives 4001; with no number
    // there it throws.
    return std::stoi(line.substr(prefix.size()));
}

}  // namespace testsupport
