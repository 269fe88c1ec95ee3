#pragma once

#include <cstdint>

// Which acknowledgement completes a request, by its sequence counter. The SQC of a device's
// frame is the device's own counter and the acknowledgement's is not compared with the
// request's, so every acknowledgement counts: a device that numbers its own frames updates.
// Only a device that has shown on this connection that it echoes counters (every acknowledgement
// of a request with a non-zero counter carried that counter) has one with another counter held
// back, as the likely stale one of an earlier attempt, while the wait goes on for one with the
// request's counter; should none come within the time-out, the held one counts after all. A
// device whose counter only ran in step by chance thus costs one wait, never the update; what
// protects the image from a stale acknowledgement is the finish guard.
class AckSequenceRule {
public:
    // A new connection: nothing is shown yet.
    void Reset() { echo_ = Echo::kNotShown; }
    // Whether an acknowledgement carrying ack_sequence completes the request sent with
    // request_sequence at once; false: hold it back. Learns from it.
    bool TakesAtOnce(uint8_t request_sequence, uint8_t ack_sequence);

private:
    enum class Echo { kNotShown, kShown, kRefuted };
    Echo echo_ = Echo::kNotShown;
};
