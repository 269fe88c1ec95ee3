#pragma once

#include <string>

// Maps a COM port number to the tty that serves it. Default: /dev/ttyS<n - 1>, so COM1 is
// /dev/ttyS0. Tests and installations with other devices replace the mapping.
using SerialPathSource = std::string (*)(int port);

std::string SerialDevicePath(int port);
// nullptr restores the default; returns the mapping that was in force.
SerialPathSource SetSerialPathSource(SerialPathSource source);
