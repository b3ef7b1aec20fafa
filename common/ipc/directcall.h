#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace corvel {

// A call of a slot that takes nothing and answers bool, written as a replica
// writes it on the service's socket, and the reading of its answer; for a
// caller that waits for the answer on the socket itself (BoundedCallSocket::
// callDirectly) instead of through the replica and an event loop.
namespace DirectCall {

// The whole message, its length first: the object's name, the slot's number
// among the object's slots, and the call's serial number (not negative).
QByteArray message(QStringView object, int slotNumber, qint32 serial);

struct Answer
{
    // The message is the answer to that call.
    bool isTheAnswer = false;
    // It answered true; false also when it answered anything but a bool.
    bool value = false;
};

// One message of the service's, after its length: read here, within the
// bytes given, by no reader of Qt's.
Answer readAnswer(QByteArrayView body, QStringView object, qint32 serial);

} // namespace DirectCall

} // namespace corvel
