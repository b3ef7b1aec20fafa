/*
 * Draws 32-bit values, maps each to a port and returns the first port the listen test accepts.
 * Both steps are passed in as functions, so fixed draws give a repeatable choice.
 */
#include "client/connection/openvpn/managementport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace corvel {

ManagementPortChooser::ManagementPortChooser()
    : ManagementPortChooser([] { return QRandomGenerator::global()->generate(); },
                            [](quint16 port) {
                                QTcpServer probe;
                                // The probe is destroyed on return, which frees the port again.
                                return probe.listen(QHostAddress::LocalHost, port);
                            })
{
}

ManagementPortChooser::ManagementPortChooser(Draw draw, CanListen canListen)
    : m_draw(std::move(draw)), m_canListen(std::move(canListen))
{
}

quint16 ManagementPortChooser::portOfDraw(quint32 value)
{
    // A draw of 0 gives 15001 and 4294967295 gives 65000.
    return quint16(quint32(double(value) * 49999.0 / 4294967295.0) + 15001);
}

quint16 ManagementPortChooser::choose() const
{
    for (int i = 0; i < kDraws; ++i) {
        const quint16 port = portOfDraw(m_draw());
        if (m_canListen(port))
            return port;
    }
    return kFallbackPort;
}

} // namespace corvel
