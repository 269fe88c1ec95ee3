/*
 * Pins the default values of the TCP and serial connection parameters and the two ways of copying
 * them. CopyFrom works between the kinds and carries over the fields they share, while Clone,
 * called through either kind, yields a separate object of that same kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/SIO_ConnectionParams.h"
#include "io/TCP_ConnectionParams.h"

namespace {

// Does nothing, as only its address is used: the copy test looks for it in the target's callback
// field.
void Callback(UECP_IO* /*transport*/, int32_t /*event*/, ResultCode /*result*/, void* /*user_data*/) {}

TEST(ConnectionParams, DefaultsOfEachKind) {
    const TCP_ConnectionParams tcp("device", 6666);
    EXPECT_EQ(tcp.kind, UECP_IO_ConnectionParams::kKindTcp);
    EXPECT_EQ(tcp.connect_timeout, 5000);
    EXPECT_EQ(tcp.read_timeout, 3000);
    EXPECT_EQ(tcp.send_timeout, 3000);
    // Stays 0 although a host was given: constructing the parameters does not fill in an address.
    EXPECT_EQ(tcp.ip, 0u);
    EXPECT_EQ(tcp.open_in_thread, 0);
    EXPECT_EQ(tcp.callback, nullptr);

    const SIO_ConnectionParams serial(3, 19200);
    EXPECT_EQ(serial.kind, UECP_IO_ConnectionParams::kKindSerial);
    EXPECT_EQ(serial.connect_timeout, 500);
    EXPECT_EQ(serial.read_timeout, 2000);
    EXPECT_EQ(serial.send_timeout, 2000);
    EXPECT_EQ(serial.port, 3);
    EXPECT_EQ(serial.dcb.baud_rate, 19200u);
    EXPECT_EQ(serial.dcb.byte_size, 8);
    EXPECT_EQ(serial.dcb.parity, SerialDcb::kParityNone);
    EXPECT_EQ(serial.dcb.stop_bits, SerialDcb::kOneStopBit);
}

TEST(ConnectionParams, HostIsBoundedTo511Characters) {
    const TCP_ConnectionParams tcp(std::string(600, 'h'), 1);
    // The 600 characters are cut to the first 511; an overlong host is shortened rather than
    // refused.
    EXPECT_EQ(tcp.host, std::string(511, 'h'));
}

TEST(ConnectionParams, CopyFromBetweenKindsCopiesOnlySharedFields) {
    int user = 0;
    TCP_ConnectionParams tcp("10.1.2.3", 7000);
    tcp.ip = 0x0100007F;
    // Three different values, none of them a default, so a time-out that is skipped or copied into
    // the wrong field shows up.
    tcp.connect_timeout = 11;
    tcp.read_timeout = 12;
    tcp.send_timeout = 13;
    tcp.open_in_thread = 1;
    tcp.callback = &Callback;
    tcp.user_data = &user;

    SIO_ConnectionParams serial(4, 38400);
    // TCP parameters have no line settings to offer, so these must come through the copy
    // unchanged.
    const SerialDcb dcb_before = serial.dcb;
    serial.CopyFrom(tcp);
    // The kind describes the object itself and is not taken from the source.
    EXPECT_EQ(serial.kind, UECP_IO_ConnectionParams::kKindSerial);
    EXPECT_EQ(serial.connect_timeout, 11);
    EXPECT_EQ(serial.read_timeout, 12);
    EXPECT_EQ(serial.send_timeout, 13);
    EXPECT_EQ(serial.open_in_thread, 1);
    EXPECT_EQ(serial.callback, &Callback);
    EXPECT_EQ(serial.user_data, &user);
    EXPECT_EQ(serial.port, 4);
    EXPECT_EQ(serial.dcb, dcb_before);

    SIO_ConnectionParams other_serial(9, 1200);
    other_serial.read_timeout = 99;
    tcp.CopyFrom(other_serial);
    EXPECT_EQ(tcp.kind, UECP_IO_ConnectionParams::kKindTcp);
    EXPECT_EQ(tcp.read_timeout, 99);
    EXPECT_EQ(tcp.host, "10.1.2.3");
    EXPECT_EQ(tcp.ip, 0x0100007Fu);
    // Both kinds have a member called port, but it is not a shared field: the serial port 9 does
    // not replace 7000.
    EXPECT_EQ(tcp.port, 7000);
}

TEST(ConnectionParams, CloneKeepsKindAndEveryValue) {
    TCP_ConnectionParams tcp("qdm05.local", 6000);
    tcp.ip = 0x0A00000A;
    tcp.read_timeout = 42;
    const auto tcp_clone = tcp.Clone();
    // Clone's result is held through a more general type. The cast gives null if the clone is not
    // of the full TCP kind, hence the ASSERT before the pointer is used.
    const auto* tcp_copy = dynamic_cast<const TCP_ConnectionParams*>(tcp_clone.get());
    ASSERT_NE(tcp_copy, nullptr);
    EXPECT_EQ(tcp_copy->host, "qdm05.local");
    EXPECT_EQ(tcp_copy->ip, 0x0A00000Au);
    EXPECT_EQ(tcp_copy->port, 6000);
    EXPECT_EQ(tcp_copy->read_timeout, 42);

    SIO_ConnectionParams serial(2, 57600);
    serial.dcb.parity = SerialDcb::kParityEven;
    serial.send_timeout = 7;
    const auto serial_clone = serial.Clone();
    const auto* serial_copy = dynamic_cast<const SIO_ConnectionParams*>(serial_clone.get());
    ASSERT_NE(serial_copy, nullptr);
    EXPECT_EQ(serial_copy->port, 2);
    EXPECT_EQ(serial_copy->dcb, serial.dcb);
    EXPECT_EQ(serial_copy->send_timeout, 7);
}

}  // namespace
