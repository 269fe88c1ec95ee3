#pragma once

#include "uecp/CuecpMessageHandler.h"

// The update job's own connection to the device: a function call handler as it stands.
class MyMessageHandler : public CUECP::MessageHandler {};
