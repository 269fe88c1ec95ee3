#include "uecp/AckSequenceRule.h"

bool AckSequenceRule::TakesAtOnce(uint8_t request_sequence, uint8_t ack_sequence) {
    const bool echoed = ack_sequence == request_sequence;
    if (echo_ == Echo::kShown) {
        if (!echoed) {
            echo_ = Echo::kRefuted;  // not every acknowledgement carried the request's counter
        }
        return echoed;
    }
    // A request with counter 0 proves nothing: 0 is also what a device may leave there.
    if (echo_ == Echo::kNotShown && request_sequence != 0) {
        echo_ = echoed ? Echo::kShown : Echo::kRefuted;
    }
    return true;
}
