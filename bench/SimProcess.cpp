/*
 * Starts the simulator on a loopback port chosen by the system and learns the number from the
 * first line it prints.
 */
#include "bench/SimProcess.h"

namespace {

std::vector<std::string> WithListenAddress(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

}  // namespace

// process_ is declared before port_, so the child exists when its output is read.
SimProcess::SimProcess(const std::vector<std::string>& options)
    : process_(ZEL_SIM_PROGRAM, WithListenAddress(options)),
      port_(static_cast<uint16_t>(testsupport::ListeningPort(process_.ReadLine()))) {}
