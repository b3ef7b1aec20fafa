#pragma once

#include <QtGlobal>

#include <functional>

namespace corvel {

// Picks the port OpenVPN's management client connects back to: up to 100
// random draws from 15001 to 65000, each kept only when a throw-away listener
// on 127.0.0.1 could take it; the fixed fallback after 100 failures.
class ManagementPortChooser
{
public:
    using Draw = std::function<quint32()>;
    using CanListen = std::function<bool(quint16 port)>;

    static constexpr int kDraws = 100;
    static constexpr quint16 kFallbackPort = 57775;

    // The process-wide, system-seeded generator and a real loopback listener.
    ManagementPortChooser();
    ManagementPortChooser(Draw draw, CanListen canListen);

    quint16 choose() const;
    // 15001 + the integer part of value * 49999 / 4294967295.
    static quint16 portOfDraw(quint32 value);

private:
    Draw m_draw;
    CanListen m_canListen;
};

} // namespace corvel
