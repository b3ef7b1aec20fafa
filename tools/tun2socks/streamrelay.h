#pragma once

#include <functional>

namespace corvel::tun {

// Carries the bytes of two connected TCP sockets both ways until both
// directions have ended. An end (FIN) travels as an end, a reset as a
// reset. Closes both sockets before it returns, calling `beforeClose` first.
void relayStreams(int first, int second, const std::function<void()> &beforeClose = {});

// Closes with a reset instead of an orderly end.
void closeWithReset(int fd);

} // namespace corvel::tun
