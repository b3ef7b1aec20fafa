#include "service/ipc/directanswers.h"

#include <QObject>
#include <QtRemoteObjects/qtremoteobjectglobal.h>

#include "common/ipc/directcall.h"
#include "service/ipc/remoteobjectsgate.h"

namespace corvel {

DirectAnswers::DirectAnswers(QObject *source, const QMetaObject &contract)
    : source(source)
    , name(QString::fromLatin1(contract.classInfo(contract.indexOfClassInfo(QCLASSINFO_REMOTEOBJECT_TYPE)).value()))
{
    const QList<QMetaMethod> contractSlots = RemoteObjectsGate::slotsOf(contract);
    for (int number = 0; number < contractSlots.size(); ++number) {
        const QMetaMethod &slot = contractSlots.at(number);
        if (slot.parameterCount() != 0 || slot.returnMetaType() != QMetaType::fromType<bool>())
            continue;
        // The object's own method of that signature: the one the host calls.
        const int own = source->metaObject()->indexOfMethod(slot.methodSignature().constData());
        if (own >= 0)
            questions.insert(number, source->metaObject()->method(own));
    }
}

std::optional<QByteArray> DirectAnswers::answer(QByteArrayView body) const
{
    const std::optional<DirectCall::Call> call = DirectCall::readCall(body, name);
    if (!call)
        return std::nullopt;
    const auto question = questions.constFind(call->slotNumber);
    if (question == questions.cend())
        return std::nullopt;
    bool value = false;
    if (!question->invoke(source, Qt::DirectConnection, Q_RETURN_ARG(bool, value)))
        return std::nullopt;
    return DirectCall::answer(name, call->serial, value);
}

} // namespace corvel
