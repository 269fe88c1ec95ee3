#include "bench/SimProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kListening = "listening on 127.0.0.1:";

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    std::vector<std::string> args = {ZEL_SIM_PROGRAM, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    output_ = out[0];  // kept open: the simulator may print more
    // The first line names the port.
    std::string line;
    char byte = 0;
    while (pid_ > 0 && read(output_, &byte, 1) == 1 && byte != '\n') {
        line.push_back(byte);
    }
    const size_t at = line.find(kListening);
    if (at != std::string::npos) {
        port_ = static_cast<uint16_t>(std::strtoul(line.c_str() + at + std::strlen(kListening), nullptr, 10));
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) {
        close(output_);
    }
}
