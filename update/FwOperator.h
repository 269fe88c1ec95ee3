#pragma once

#include <string_view>

// The question asked after the last image of a successful batch.
constexpr std::string_view kRebootQuestion =
    "Das Gerät muß neu gestartet werden, soll der Reboot jetzt ausgeführt werden?";

// The person at the front end, asked by the job's worker thread. The job waits for the
// answer; while the question is open, nothing may wait for the worker to end.
class FwOperator {
public:
    virtual ~FwOperator() = default;

    // OK (true) or Cancel (false) to the question, shown with those two choices.
    virtual bool ConfirmReboot(std::string_view question) = 0;
};
