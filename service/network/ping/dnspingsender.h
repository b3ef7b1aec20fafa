#pragma once

#include <QUdpSocket>

#include "service/network/ping/pingsender.h"

namespace corvel {

// Pings with the smallest DNS query (the root name, type A) to port 53; any
// well-formed answer counts as the reply, its identifier being the sequence.
class DnsPingSender : public PingSender
{
    Q_OBJECT

public:
    explicit DnsPingSender(const QHostAddress &source, QObject *parent = nullptr);

    void sendPing(const QHostAddress &destination, quint16 sequence) override;

    // The query for one sequence, as sent.
    static QByteArray query(quint16 sequence);

private:
    void readReplies();

    QUdpSocket socket;
    QHostAddress source;
};

} // namespace corvel
