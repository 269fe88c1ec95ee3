#pragma once

#include <QString>
#include <QStringList>

#include "sim/SimServer.h"

// The simulator's command line: what to serve, or why not.
struct SimCommandLine {
    enum class Outcome { kRun, kHelp, kError };

    Outcome outcome = Outcome::kRun;
    QString message;  // help or version text, or the error
    sim::ServerOptions server;
    QString journal_path;
};

SimCommandLine ParseSimCommandLine(const QStringList& arguments);
