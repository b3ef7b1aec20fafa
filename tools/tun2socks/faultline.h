#pragma once

#include <string>

namespace corvel::tun {

// The lines tun2socks writes, in the form its supervisor reads.
void writeInfoLine(const std::string &message);
void writeErrorLine(const std::string &message);
// A flow that could not be carried: at most a few such lines a second, so a
// burst of failing flows cannot fill the pipe of a supervisor that reads
// slowly.
void writeFlowErrorLine(const std::string &message);
// Writes a line that the supervisor's scanner knows as a fault ("fatal
// error:") and ends the program at once with exit code 1.
[[noreturn]] void endWithFault(const std::string &message);

} // namespace corvel::tun
