/*
 * Runs the simulator as a console program: it parses the options, checks the process limits, opens
 * the journal, starts the server, prints what it listens on and then stays in Qt's event loop
 * until SIGINT, SIGTERM or SIGHUP arrives. The stop signals are blocked first and read through a
 * descriptor last, so one that comes during start-up stays pending and ends the loop once it runs.
 * Failures before the loop go to stderr with exit code 1 or 2; help and a normal stop give 0.
 */
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ResourceLimits.h"
#include "sim/Journal.h"
#include "sim/PosixLink.h"
#include "sim/RandomFreedoms.h"
#include "sim/SimServer.h"
#include "sim/app/SimCommandLine.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Each device holds its listening socket and one connection; the rest is the program's own
// (standard streams, journal, signals, pseudo-terminal, Qt's event loop).
constexpr uint64_t kDescriptorsPerDevice = 2;
constexpr uint64_t kBaseDescriptors = 32;
constexpr uint64_t kThreads = 4;

// Hands back the exit code so that main can print and return in one statement.
int Usage(const QString& message) {
    std::fprintf(stderr, "qdm05-sim: %s\nTry 'qdm05-sim --help' for the options.\n", qPrintable(message));
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts, so only the event loop sees them (through signalfd).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qdm05-sim");
    const SimCommandLine line = ParseSimCommandLine(QCoreApplication::arguments());
    if (line.outcome == SimCommandLine::Outcome::kHelp) {
        std::fputs(qPrintable(line.message), stdout);
        return 0;
    }
    if (line.outcome == SimCommandLine::Outcome::kError) {
        return Usage(line.message);
    }

    const auto devices = static_cast<uint64_t>(line.server.devices);
    // Asked before the server starts, so too many devices are refused as a whole and not part way
    // through. Ten devices need 32 + 2 * 10 = 52 descriptors.
    if (const std::string refusal = platform::CheckProcessLimits(
            {kBaseDescriptors + kDescriptorsPerDevice * devices, kThreads},
            "simulating " + std::to_string(devices) + " devices", "or give a lower --devices");
        !refusal.empty()) {
        std::fprintf(stderr, "qdm05-sim: %s\n", refusal.c_str());
        return kExitFailure;
    }
    // Declared before the server and therefore destroyed after it. Without a journal path no file
    // is opened.
    sim::Journal journal(sim::JournalMemory::kFileOnly);
    if (!line.journal_path.isEmpty() && !journal.OpenFile(line.journal_path.toStdString())) {
        return Usage("--journal: cannot open '" + line.journal_path + "' for appending");
    }
    sim::SimServer server(line.server, journal);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "qdm05-sim: %s\n", error.c_str());
        return kExitFailure;
    }
    for (int32_t i = 0; i < server.DeviceCount(); ++i) {
        std::printf("listening on %s (device %d, S/N %s)\n", server.ListenAddress(i).c_str(), i,
                    server.Device(i).SerialNo().c_str());
    }
    if (!server.SerialPath().empty()) {
        std::printf("serial line on %s (device 0)\n", server.SerialPath().c_str());
    }
    // Recording i belongs to device i, so recordings beyond the last device are not listed.
    for (size_t i = 0; i < line.server.replay.size() && i < static_cast<size_t>(server.DeviceCount()); ++i) {
        std::string label = line.server.replay[i].device;  // from a file: no terminal controls
        std::replace_if(
            label.begin(), label.end(), [](char c) { return c < 0x20 || c == 0x7F; }, '?');
        std::printf("device %zu replays %s (%zu requests recorded)\n", i, label.c_str(),
                    line.server.replay[i].exchanges.size());
    }
    if (line.server.random_seed) {
        for (int32_t i = 0; i < server.DeviceCount(); ++i) {
            std::printf("freedoms from seed %u, device %d: %s\n", *line.server.random_seed, i,
                        sim::FreedomsText(server.Device(i).Options()).c_str());
        }
    }
    // Output to a pipe or file is fully buffered and exec() below blocks, so without the flush a
    // program waiting for the addresses would not see them.
    std::fflush(stdout);

    // signalfd delivers only signals that are blocked, which the mask set at the start ensures.
    // The notifier is declared after the descriptor it watches, so it is destroyed first.
    const sim::UniqueFd stop_fd(signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC));
    QSocketNotifier notifier(stop_fd.Get(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    server.Stop();
    return 0;
}
