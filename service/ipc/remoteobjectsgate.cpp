/*
 * Judges the body of one Qt Remote Objects message against the slots of the interfaces the service
 * publishes. rulesOf() turns an interface's meta-object into a table of parameter types and
 * bounds, in slot order. admits() reads the packet kind and the object's name, finds that object's
 * table and, for a call, walks the arguments through readArgument() on one StreamReader. Readers
 * use up what they accept, so the next check starts where the last one ended. The first mismatch
 * refuses the message, and so do bytes left over at its end.
 */
#include "service/ipc/remoteobjectsgate.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QtEndian>

#include <optional>

#include "common/ipc/messageframing.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "service/network/killswitch/peertrafficrequest.h"
#include "service/network/router/linuxrouter.h"

namespace corvel {

namespace {

// The packet kinds a client's node sends (QtRemoteObjects::QRemoteObjectPacketTypeEnum).
constexpr quint16 kAddObject = 4;
constexpr quint16 kRemoveObject = 5;
constexpr quint16 kInvoke = 6;
// A QVariant of a type outside Qt's own carries this id and its type's name.
constexpr quint32 kUserType = 65536;
// The only name such a value of a client's may carry: Qt Remote Objects'
// form of a list of a type outside Qt's own.
constexpr QByteArrayView kSequenceForm("QRemoteObjectPackets::QSQ_", 27); // with its NUL
constexpr quint32 kNullLength = 0xffffffffu;
constexpr qsizetype kMaxObjectNameChars = 64;
constexpr qsizetype kMaxScopeChars = 64;

// Reads Qt's stream format at version Qt_6_2 (64-bit lengths where Qt reads
// them, 32-bit here), never past its bytes and never making room for what
// a count only announces.
class StreamReader
{
public:
    // The bytes are viewed, not copied: the buffer must outlive the reader and the views it gives
    // out.
    StreamReader(QByteArrayView bytes, bool littleEndian) : rest(bytes), little(littleEndian) { }

    bool atEnd() const { return rest.isEmpty(); }

    template<typename T>
    bool number(T &value)
    {
        // The size is checked before the read, so a number cut short leaves the reader where it
        // was.
        if (rest.size() < qsizetype(sizeof(T)))
            return false;
        value = little ? qFromLittleEndian<T>(rest.data()) : qFromBigEndian<T>(rest.data());
        rest = rest.sliced(sizeof(T));
        return true;
    }

    bool skip(qsizetype count)
    {
        if (count < 0 || rest.size() < count)
            return false;
        rest = rest.sliced(count);
        return true;
    }

    // A QByteArray: its bytes, or null.
    bool bytes(QByteArrayView &value)
    {
        quint32 length = 0;
        if (!number(length))
            return false;
        // Tested before the length check, which would refuse a null value as longer than the bytes
        // that are left.
        if (length == kNullLength) {
            value = {};
            return true;
        }
        // The announced length is held against the bytes really there. On failure the length
        // itself is already used up, so a reader that has said false is not to be read further.
        if (qsizetype(length) > rest.size())
            return false;
        value = rest.first(length);
        rest = rest.sliced(length);
        return true;
    }

    // A QString of at most maxChars UTF-16 units: its raw bytes, or null.
    bool text(QByteArrayView &value, qsizetype maxChars)
    {
        if (!bytes(value))
            return false;
        // The size is in bytes, two to a unit: a name of 130 bytes is 65 units and fails a bound
        // of 64. A null text has size 0 and passes.
        return value.size() % 2 == 0 && value.size() / 2 <= maxChars;
    }

    bool text(qsizetype maxChars)
    {
        QByteArrayView ignored;
        return text(ignored, maxChars);
    }

private:
    QByteArrayView rest;
    bool little;
};

// Needs an even number of bytes, which text() has checked by then. The units may lie at odd
// addresses; qFromLittleEndian copes with that.
QString decodedText(QByteArrayView utf16LittleEndian)
{
    QString text(utf16LittleEndian.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(utf16LittleEndian.data() + 2 * i));
    return text;
}

bool isEnumeration(QMetaType type)
{
    return type.flags().testFlag(QMetaType::IsEnumeration);
}

// The enumerator behind an enumeration type, for its values.
std::optional<QMetaEnum> enumeratorOf(QMetaType type)
{
    const QMetaObject *scope = type.metaObject();
    if (!scope)
        return std::nullopt;
    const QByteArray full(type.name());
    // The lookup takes the bare name, so the scope is cut off: "QProcess::ProcessState" has its
    // "::" at 8 and leaves "ProcessState" from 10 on.
    const qsizetype scopeEnd = full.lastIndexOf("::");
    const QByteArray name = scopeEnd < 0 ? full : full.mid(scopeEnd + 2);
    const int index = scope->indexOfEnumerator(name.constData());
    if (index < 0)
        return std::nullopt;
    return scope->enumerator(index);
}

bool readsHostAddressList(QMetaType type)
{
    return type == QMetaType::fromType<QList<QHostAddress>>();
}

// Keep this in step with the cases of readArgument(): a type accepted here but not read there
// would pass readsEveryParameter() and still have its calls refused.
bool isReadable(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QJsonObject:
        return true;
    default:
        // An enumeration is read as a qint32, hence the size of 4, and its values are checked by
        // name, hence the enumerator.
        return readsHostAddressList(type) || (isEnumeration(type) && type.sizeOf() == 4 && enumeratorOf(type));
    }
}

// The addresses of a QList<QHostAddress> as Qt Remote Objects packs them: a
// stream of its own (most significant byte first) naming the element type,
// then the count and each address.
bool readHostAddresses(QByteArrayView packed, qsizetype most)
{
    // This inner stream is big-endian, while the message around it is little-endian. Two IPv4
    // addresses take 30 bytes: 4 and 12 for the type's name, 4 for the count, and 5 for each
    // address with its protocol byte.
    StreamReader in(packed, false);
    QByteArrayView elementType;
    quint32 count = 0;
    if (!in.bytes(elementType) || elementType != QByteArrayView("QHostAddress") || !in.number(count)
        || qsizetype(count) > most)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        qint8 protocol = 0;
        if (!in.number(protocol))
            return false;
        if (protocol == qint8(QAbstractSocket::IPv4Protocol)) {
            if (!in.skip(4))
                return false;
        } else if (protocol == qint8(QAbstractSocket::IPv6Protocol)) {
            if (!in.skip(16) || !in.text(kMaxScopeChars))
                return false;
        } else {
            // An address that is neither IPv4 nor IPv6, such as a null QHostAddress, refuses the
            // whole list.
            return false;
        }
    }
    return in.atEnd();
}

bool readHostAddressList(StreamReader &in, QMetaType type, qsizetype most)
{
    QByteArrayView form;
    QByteArrayView listType;
    QByteArrayView elementType;
    QByteArrayView packed;
    // The operands read the fields in stream order, so they cannot be swapped. The form's name is
    // compared with its closing NUL, the two type names without one.
    return in.bytes(form) && form == kSequenceForm && in.bytes(listType) && listType == QByteArrayView(type.name())
        && in.bytes(elementType) && elementType == QByteArrayView("QHostAddress") && in.bytes(packed)
        && readHostAddresses(packed, most);
}

// Its length is looked at before any of it is parsed.
bool readJsonObject(StreamReader &in, qsizetype maxBytes)
{
    QByteArrayView json;
    if (!in.bytes(json) || json.size() > maxBytes)
        return false;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    // Valid JSON that is an array is refused too, and so are empty or null bytes, which hold no
    // object.
    return error.error == QJsonParseError::NoError && document.isObject();
}

bool readStringList(StreamReader &in, qsizetype maxChars, qsizetype maxEntries)
{
    quint32 count = 0;
    // Checked before the loop, so a huge count costs nothing. The character bound holds for each
    // string by itself; an empty list passes.
    if (!in.number(count) || qsizetype(count) > maxEntries)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        if (!in.text(maxChars))
            return false;
    }
    return true;
}

template<typename T>
bool readNumber(StreamReader &in)
{
    T ignored {};
    return in.number(ignored);
}

// One argument: a QVariant of exactly the parameter's type (an enumeration
// travels as its int), not null, within its bound (0: the gate's own).
bool readArgument(StreamReader &in, QMetaType type, qsizetype maxChars, qsizetype bound)
{
    // What a bound counts depends on the type: entries for a list, bytes for a JSON object. For
    // the other types it has no effect.
    const qsizetype maxEntries = bound > 0 ? bound : qsizetype(RemoteObjectsGate::kMaxListEntries);
    quint32 typeId = 0;
    quint8 isNull = 0;
    if (!in.number(typeId) || !in.number(isNull) || isNull != 0)
        return false;
    if (isEnumeration(type)) {
        qint32 value = 0;
        const std::optional<QMetaEnum> enumerator = enumeratorOf(type);
        // valueToKey() gives null for a number that names no enumerator, so a value outside the
        // enumeration is refused here.
        return typeId == QMetaType::Int && in.number(value) && enumerator && enumerator->valueToKey(value);
    }
    // Must come before the comparison of ids: such a list arrives under kUserType, not under the
    // id its type has in this process.
    if (readsHostAddressList(type))
        return typeId == kUserType && readHostAddressList(in, type, maxEntries);
    if (typeId != quint32(type.id()))
        return false;
    switch (type.id()) {
    case QMetaType::Bool: {
        quint8 value = 0;
        return in.number(value) && value <= 1;
    }
    case QMetaType::Int: return readNumber<qint32>(in);
    case QMetaType::UInt: return readNumber<quint32>(in);
    case QMetaType::LongLong: return readNumber<qint64>(in);
    case QMetaType::ULongLong: return readNumber<quint64>(in);
    case QMetaType::QString: return in.text(maxChars);
    case QMetaType::QStringList: return readStringList(in, maxChars, maxEntries);
    case QMetaType::QByteArray: {
        QByteArrayView ignored;
        // Bounded only by the bytes left in the message.
        return in.bytes(ignored);
    }
    case QMetaType::QJsonObject: return readJsonObject(in, bound > 0 ? bound : maxChars);
    default: return false;
    }
}


} // namespace

QList<QMetaMethod> RemoteObjectsGate::slotsOf(const QMetaObject &source)
{
    QList<QMetaMethod> found;
    // Starting at methodOffset() leaves out what QObject itself brings, such as deleteLater(). The
    // order found here matters: admits() takes a call's index as a position in this list.
    for (int index = source.methodOffset(); index < source.methodCount(); ++index) {
        const QMetaMethod method = source.method(index);
        if (method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method)
            found << method;
    }
    return found;
}

RemoteObjectsGate::ObjectRules RemoteObjectsGate::rulesOf(const QString &name, const QMetaObject &source,
                                                          const QList<ParameterBound> &bounds)
{
    ObjectRules rules { name, {}, {} };
    for (const QMetaMethod &method : slotsOf(source)) {
        QList<QMetaType> parameters;
        QList<qsizetype> most;
        for (int parameter = 0; parameter < method.parameterCount(); ++parameter) {
            parameters << method.parameterMetaType(parameter);
            qsizetype bound = 0;
            for (const ParameterBound &given : bounds) {
                // Matched by slot name and by position counted from 0, so slots that share a name
                // share the bound. Without a match the bound stays 0, and if several match, the
                // last one counts.
                if (given.slot == method.name() && given.parameter == parameter)
                    bound = given.most;
            }
            most << bound;
        }
        // Both lists grow by one entry for each slot, parameterless ones included, so one index
        // serves both.
        rules.slotParameters << parameters;
        rules.slotBounds << most;
    }
    return rules;
}

QList<RemoteObjectsGate::ParameterBound> RemoteObjectsGate::mainInterfaceBounds()
{
    // A route list never longer than the routes the service keeps, a
    // connection's record never longer than its cap. (The kill switch's
    // ranges are not: it takes one range written many times as one.)
    static_assert(kMaxRoutesPerCall <= LinuxRouter::kMaxSavedRoutes);
    // The second field is the parameter's position from 0: the route lists are their slots' second
    // parameter, the records their slots' first.
    return { { "routeAddList", 1, kMaxRoutesPerCall },
             { "routeDeleteList", 1, kMaxRoutesPerCall },
             { "enablePeerTraffic", 0, PeerTrafficRequest::kMaxRecordBytes },
             { "enableKillSwitch", 0, PeerTrafficRequest::kMaxRecordBytes },
             { "updateResolvers", 1, kMaxResolvers } };
}

RemoteObjectsGate::RemoteObjectsGate(QList<ObjectRules> objects) : objects(std::move(objects)) { }

const RemoteObjectsGate &RemoteObjectsGate::mainInterface()
{
    // Built at the first call, which C++ makes safe between threads, and kept until the program
    // ends, so callers may hold on to the reference.
    static const RemoteObjectsGate gate(
            { rulesOf(QStringLiteral("IpcInterface"), IpcInterfaceSource::staticMetaObject, mainInterfaceBounds()),
              rulesOf(QStringLiteral("IpcIkev2Interface"), IpcIkev2InterfaceSource::staticMetaObject) });
    return gate;
}

const RemoteObjectsGate &RemoteObjectsGate::processInterface()
{
    static const RemoteObjectsGate gate(
            { rulesOf(QStringLiteral("IpcProcessInterface"), IpcProcessInterfaceSource::staticMetaObject) });
    return gate;
}

// Checks the tables rather than a message: false means that some slot has a parameter
// readArgument() cannot read, so that slot's calls would be refused.
bool RemoteObjectsGate::readsEveryParameter() const
{
    for (const ObjectRules &object : objects) {
        for (const QList<QMetaType> &parameters : object.slotParameters) {
            for (const QMetaType &type : parameters) {
                if (!isReadable(type))
                    return false;
            }
        }
    }
    return true;
}

const RemoteObjectsGate::ObjectRules *RemoteObjectsGate::objectNamed(QStringView name) const
{
    for (const ObjectRules &object : objects) {
        if (object.name == name)
            return &object;
    }
    // The name must match exactly, case included; the caller refuses a message for an object
    // without a table.
    return nullptr;
}

// A call without arguments on IpcProcessInterface is 64 bytes: 2 for the kind, 4 and 38 for the
// name, then 20 for the call type, index, argument count, serial id and property index.
bool RemoteObjectsGate::admits(QByteArrayView body) const
{
    StreamReader in(body, true);
    quint16 kind = 0;
    QByteArrayView nameBytes;
    if (!in.number(kind) || !in.text(nameBytes, kMaxObjectNameChars))
        return false;
    const ObjectRules *object = objectNamed(decodedText(nameBytes));
    if (!object)
        return false;
    switch (kind) {
    case kAddObject: {
        // Typed or dynamic: either way every call passes this gate.
        quint8 dynamic = 2;
        return in.number(dynamic) && dynamic <= 1 && in.atEnd();
    }
    case kRemoveObject:
        return in.atEnd();
    case kInvoke: {
        qint32 call = -1;
        qint32 index = -1;
        quint32 count = 0;
        // A slot call (QMetaObject::InvokeMetaMethod): the contract has no
        // properties to write.
        if (!in.number(call) || call != 0 || !in.number(index) || index < 0
            || index >= object->slotParameters.size() || !in.number(count))
            return false;
        // The index was checked above for being negative or past the table, which at() requires.
        const QList<QMetaType> &parameters = object->slotParameters.at(index);
        const QList<qsizetype> bounds = object->slotBounds.value(index);
        // The count must be exact: the loop below goes by the slot's own parameters, and the two
        // closing numbers are read right after them.
        if (count != quint32(parameters.size()))
            return false;
        for (qsizetype parameter = 0; parameter < parameters.size(); ++parameter) {
            // The body's size is the bound for text, and also for a JSON object that has none of
            // its own.
            if (!readArgument(in, parameters.at(parameter), body.size(), bounds.value(parameter)))
                return false;
        }
        qint32 serialId = 0;
        qint32 propertyIndex = 0;
        // The serial id may be any number, but the property index must be -1, as the call names a
        // slot and no property.
        return in.number(serialId) && in.number(propertyIndex) && propertyIndex == -1 && in.atEnd();
    }
    default:
        // Any other packet kind is refused, even when it names a known object.
        return false;
    }
}

} // namespace corvel
