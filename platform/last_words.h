// The bytes a serial line must still carry when the program is killed: the frame that ends
// transmit, made in advance and written from the terminal guard's signal handler with plain
// system calls. The serial back-end says which descriptor each port has open now.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The bytes for port n (at most 32; none: nothing to say).
void setLastWords(int portNumber, std::span<const std::uint8_t> bytes);
// A control line of port n to lower as the program dies (a line that keys the transmitter);
// both false: none.
void setLastLineDrop(int portNumber, bool dtr, bool rts);
// The serial back-end's record of the descriptor each port has open.
void noteLineOpen(int portNumber, int fd);
void noteLineClosed(int fd);
// A descriptor held open for the whole run (the keying port): used when no line is open.
void noteLineHeld(int portNumber, int fd);
// Writes the bytes to their port's open descriptor and lowers the line, where there are any.
// Async-signal-safe.
void writeLastWords();

}  // namespace platform
