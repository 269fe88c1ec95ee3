#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/Journal.h"
#include "sim/SimServer.h"

// A blocking TCP client on 127.0.0.1:port with Nagle off, as the transport has it; -1 when
// the connection fails.
int ConnectLoopback(uint16_t port);

// An in-process simulated device on a free port whose flashing and erasing take no time;
// null with the reason in error when it does not start.
std::unique_ptr<sim::SimServer> StartInstantDevice(sim::Journal& journal, std::string& error);
