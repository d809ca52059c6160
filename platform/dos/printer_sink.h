// Printer sinks (internal to platform/dos): where a finished job of LPT1-LPT3
// goes.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// Port 0-2 from a device name "LPT1".."LPT3"; -1 for any other.
int PortOfDevice(const std::string& device_name);

// Hands one whole job to the port's sink: appended to the sink file under the
// append lock, or written to the standard input of one run of the sink
// command. An empty job prints nothing. Answers 0, or kWriteFault when the
// sink cannot take the job (file not writable, command not startable, command
// failed).
uint16_t DeliverPrintJob(int port, const std::string& bytes);

// A character of the BIOS printer call while the port is also open as a
// file (LPTn opened by the program, handle 5 or above): it joins that job at
// its place, as bytes of both reach one printer in the order they are sent.
// False when no such file is open.
bool AppendToOpenPrinterFile(int port, char ch);

}  // namespace dos
