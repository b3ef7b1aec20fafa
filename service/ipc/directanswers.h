#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMetaMethod>
#include <QString>

#include <optional>

class QObject;

namespace corvel {

// Answers, as it is read, a call of one of a published object's slots that
// take nothing and answer bool (the client's quick questions: is the kill
// switch held, flush the DNS cache): the slot is called on the object
// directly and its answer written as the host would write it, without the
// host decoding the call and encoding the answer in between. Every other
// message is left to the host.
class DirectAnswers
{
public:
    // source: an object the host publishes, of the generated source class
    // `contract` (whose name and numbering of slots the host uses).
    DirectAnswers(QObject *source, const QMetaObject &contract);

    // body: one message after its length, admitted by the gate. The whole
    // answer, its length first, when the message was such a call.
    std::optional<QByteArray> answer(QByteArrayView body) const;

private:
    QObject *source;
    QString name;
    // The slots that take nothing and answer bool, by their number.
    QHash<int, QMetaMethod> questions;
};

} // namespace corvel
