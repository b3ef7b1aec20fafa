#pragma once

#include <functional>

namespace corvel::tun {

class ProxyTraffic;

// Carries the bytes of two connected TCP sockets both ways until both
// directions have ended. An end (FIN) travels as an end, a reset as a
// reset. Closes both sockets before it returns, calling `beforeClose` first.
// With `traffic`, `second` is the proxy: what it took is counted as sent,
// what it gave as received.
void relayStreams(int first, int second, const std::function<void()> &beforeClose = {},
                  ProxyTraffic *traffic = nullptr);

// Closes with a reset instead of an orderly end.
void closeWithReset(int fd);

} // namespace corvel::tun
