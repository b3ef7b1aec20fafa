#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMetaMethod>
#include <QMetaType>
#include <QString>

namespace corvel {

// What a client may send the service's remote-object hosts, judged on each
// message whole before Qt Remote Objects reads a byte of it: Qt's own reader
// takes any value type a packet names (a QBitArray with a forged length
// writes out of bounds, a forged count reserves memory for every element
// first). A packet passes only when it is one the client's replicas send: an
// object taken or given back, or a call of one of the published objects'
// slots with exactly that slot's parameter types, each read here within the
// message and to its last byte.
class RemoteObjectsGate
{
public:
    // The most one slot's parameter can use: a list's entries, or the bytes
    // of a JSON record as it travels. The gate refuses more before Qt reads
    // a byte of it, whose reader would make room for all of it first.
    struct ParameterBound
    {
        QByteArray slot;
        int parameter = 0;
        qsizetype most = 0;
    };
    // One published object: its name and each slot's parameter types, in the
    // order the replica numbers its calls, with each parameter's bound (0:
    // the gate's own, kMaxListEntries and the message's size).
    struct ObjectRules
    {
        QString name;
        QList<QList<QMetaType>> slotParameters;
        QList<QList<qsizetype>> slotBounds;
    };
    // The rules of a source class the contract generates, as the host
    // numbers its slots (those the class declares, in their order).
    static ObjectRules rulesOf(const QString &name, const QMetaObject &source,
                               const QList<ParameterBound> &bounds = {});
    // The slots of such a class, in the host's numbering.
    static QList<QMetaMethod> slotsOf(const QMetaObject &source);

    explicit RemoteObjectsGate(QList<ObjectRules> objects);

    // The main socket's objects (IpcInterface, IpcIkev2Interface) and a
    // process pipe's (IpcProcessInterface), as the contract declares them;
    // the main object's lists and records no longer than its slots take
    // (mainInterfaceBounds).
    static const RemoteObjectsGate &mainInterface();
    static const RemoteObjectsGate &processInterface();

    // body: one message after its length field.
    bool admits(QByteArrayView body) const;
    // Whether every parameter of every slot is of a type this gate reads; a
    // contract that adds another type must teach the gate first.
    bool readsEveryParameter() const;

    // The longest list a call may carry, in elements.
    static constexpr quint32 kMaxListEntries = 1u << 20;
    // The main object's parameters that take no more than the service uses.
    static QList<ParameterBound> mainInterfaceBounds();
    // A link's resolvers: the machine's resolver reads the first three.
    static constexpr qsizetype kMaxResolvers = 16;

private:
    const ObjectRules *objectNamed(QStringView name) const;

    QList<ObjectRules> objects;
};

} // namespace corvel
