#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QString>

#include <memory>
#include <functional>

class QObject;

namespace corvel {

// Answers, as it is read, a call of one of a published object's quick
// questions: slots that take nothing, answer bool and run no event loop of
// the connection's thread (is the kill switch held, flush the DNS cache). The
// slot is called on the object directly and its answer written as the host
// would write it, without the host decoding the call and encoding the answer
// in between. Every other message is left to the host.
class DirectAnswers
{
public:
    // source: an object the host publishes, of the generated source class
    // `contract` (whose name and numbering of slots the host uses); questions:
    // the names of its quick questions.
    DirectAnswers(QObject *source, const QMetaObject &contract, const QList<QByteArray> &questions);

    // The main interface's quick questions, the ones the client asks on its
    // own socket (IpcClient::ask), of its front `source`.
    static std::unique_ptr<DirectAnswers> forMainInterface(QObject *source);

    // body: one message after its length, admitted by the gate. When it is
    // such a call, the making of its whole answer (its length first), which
    // calls the slot; otherwise an empty function.
    std::function<QByteArray()> question(QByteArrayView body) const;

private:
    QObject *source;
    QString name;
    // The quick questions, by their number in the host's numbering.
    QHash<int, QMetaMethod> questions;
};

} // namespace corvel
