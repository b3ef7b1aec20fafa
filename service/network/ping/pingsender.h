#pragma once

#include <QHostAddress>
#include <QObject>

namespace corvel {

// Sends one ping at a time towards an address; answers come back by sequence.
class PingSender : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isValid() { return true; }
    virtual void sendPing(const QHostAddress &destination, quint16 sequence) = 0;

signals:
    void recvPing(quint16 sequence);
    // The path to the destination is gone, not merely slow.
    void criticalPingError();
};

} // namespace corvel
