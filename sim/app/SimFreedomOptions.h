#pragma once

#include <QCommandLineParser>

#include "sim/SimServer.h"
#include "sim/app/SimOptionReader.h"
#include "sim/app/SimOptionTable.h"

namespace simcli {

// The freedoms given one by one: how the device frames, acknowledges and answers, its status
// record after the finish item, and what it reports about itself.
void ReadFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                  sim::DeviceOptions& device);

// --freedoms random with --seed and --freedoms-within: every device of the fleet is drawn, so the
// options the draw sets may not come too.
void ReadRandomFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                        sim::ServerOptions& server);

}  // namespace simcli
