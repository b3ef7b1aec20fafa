/*
 * Picks, once at construction, the contract's slots that may be answered without the host, and
 * later matches each message against them. A match yields a function that calls the slot and
 * encodes its answer; the slot runs when that function is called, not while the message is
 * examined.
 */
#include "service/ipc/directanswers.h"

#include <QObject>
#include <QtRemoteObjects/qtremoteobjectglobal.h>

#include "common/ipc/directcall.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "service/ipc/remoteobjectsgate.h"

namespace corvel {

DirectAnswers::DirectAnswers(QObject *source, const QMetaObject &contract, const QList<QByteArray> &questionNames)
    : source(source)
    , name(QString::fromLatin1(contract.classInfo(contract.indexOfClassInfo(QCLASSINFO_REMOTEOBJECT_TYPE)).value()))
{
    const QList<QMetaMethod> contractSlots = RemoteObjectsGate::slotsOf(contract);
    // The index in this list is the number a call carries, so slots that do not qualify are still
    // counted.
    for (int number = 0; number < contractSlots.size(); ++number) {
        const QMetaMethod &slot = contractSlots.at(number);
        // Called on the object as the host calls it: through the contract's
        // method, which the object's class implements.
        if (slot.parameterCount() == 0 && slot.returnMetaType() == QMetaType::fromType<bool>()
            && questionNames.contains(slot.name()) && source->metaObject()->inherits(&contract))
            questions.insert(number, slot);
    }
}

std::unique_ptr<DirectAnswers> DirectAnswers::forMainInterface(QObject *source)
{
    return std::make_unique<DirectAnswers>(
            source, IpcInterfaceSource::staticMetaObject,
            QList<QByteArray> { "flushDns", "clearSavedRoutes", "isKillSwitchHeld", "isHeldBlockAnotherUsers" });
}

std::function<QByteArray()> DirectAnswers::question(QByteArrayView body) const
{
    const std::optional<DirectCall::Call> call = DirectCall::readCall(body, name);
    if (!call)
        return {};
    const auto question = questions.constFind(call->slotNumber);
    if (question == questions.cend())
        return {};
    // Holds this object by pointer, so the function must not outlive it; the slot and the serial
    // are copies.
    return [this, slot = *question, serial = call->serial] {
        // A slot that cannot be called answers false, as a refused call does.
        bool value = false;
        // Direct, so value is set before the next line encodes it.
        slot.invoke(source, Qt::DirectConnection, Q_RETURN_ARG(bool, value));
        return DirectCall::answer(name, serial, value);
    };
}

} // namespace corvel
