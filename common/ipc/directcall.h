#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace corvel {

// A call of a slot that takes nothing and answers bool, written as a replica
// writes it on the service's socket, and its answer as the host writes it:
// for a caller that waits for the answer on the socket itself (BoundedCallSocket::
// callDirectly) instead of through the replica and an event loop, and for the
// service's side, which answers such a call as it is read (DirectAnswers)
// instead of through the host.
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

struct Call
{
    int slotNumber = -1;
    qint32 serial = -1;
};

// One message of a client's, after its length: a call of one of `object`'s
// slots with no arguments that waits for its answer (a serial number not
// negative), read within the bytes given; nothing for any other message.
std::optional<Call> readCall(QByteArrayView body, QStringView object);

// The whole answer to a call, its length first, as the host writes a bool.
QByteArray answer(QStringView object, qint32 serial, bool value);

} // namespace DirectCall

} // namespace corvel
