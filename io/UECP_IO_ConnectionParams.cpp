/*
 * Assigns the fields common to every connection; callback and user_data are copied as plain
 * pointers, without ownership.
 */
#include "io/UECP_IO_ConnectionParams.h"

void UECP_IO_ConnectionParams::CopyFrom(const UECP_IO_ConnectionParams& other) {
    connect_timeout = other.connect_timeout;
    read_timeout = other.read_timeout;
    send_timeout = other.send_timeout;
    open_in_thread = other.open_in_thread;
    callback = other.callback;
    user_data = other.user_data;
}
