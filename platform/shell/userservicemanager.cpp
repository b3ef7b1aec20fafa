/*
 * Has the user's systemd manager run a program as a transient service, over the user's own bus.
 * The structures and their stream operators give Qt the exact D-Bus shapes of the call, and the
 * constructor registers them before start() can marshal any. start() checks that the manager is on
 * the bus, describes the unit and sends one blocking call. busAddress() comes earlier in the
 * sequence: it yields the address a caller connects to before making this object.
 */
#include "platform/shell/userservicemanager.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace corvel::platform::unit_properties {

// The shapes of StartTransientUnit's arguments: a property (sv), a command
// line of ExecStart (sasb) and an auxiliary unit (sa(sv)).
struct Property
{
    QString name;
    // A variant, because each property has its own type: Description is a string, ExecStart a list
    // of commands.
    QDBusVariant value;
};

struct Command
{
    QString path;
    QStringList argv;
    // When true, systemd treats a failing exit of the command as success.
    bool ignoreFailure = false;
};

struct AuxiliaryUnit
{
    QString name;
    QList<Property> properties;
};

} // namespace corvel::platform::unit_properties

// These declarations must stand outside the namespace and ahead of the first use of the types in
// QVariant::fromValue or qDBusRegisterMetaType.
Q_DECLARE_METATYPE(corvel::platform::unit_properties::Property)
Q_DECLARE_METATYPE(corvel::platform::unit_properties::Command)
Q_DECLARE_METATYPE(corvel::platform::unit_properties::AuxiliaryUnit)

namespace corvel::platform::unit_properties {

// The order of the fields makes the signature: name before value gives (sv), and swapping them
// would give (vs), which does not match the method. The same holds for the other operators.
QDBusArgument &operator<<(QDBusArgument &argument, const Property &property)
{
    argument.beginStructure();
    argument << property.name << property.value;
    argument.endStructure();
    return argument;
}

// Nothing here reads a property back, but qDBusRegisterMetaType needs both directions to exist.
const QDBusArgument &operator>>(const QDBusArgument &argument, Property &property)
{
    argument.beginStructure();
    argument >> property.name >> property.value;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Command &command)
{
    argument.beginStructure();
    argument << command.path << command.argv << command.ignoreFailure;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Command &command)
{
    argument.beginStructure();
    argument >> command.path >> command.argv >> command.ignoreFailure;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const AuxiliaryUnit &unit)
{
    argument.beginStructure();
    // The nested list goes through the Property operator above, which gives (sa(sv)).
    argument << unit.name << unit.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AuxiliaryUnit &unit)
{
    argument.beginStructure();
    argument >> unit.name >> unit.properties;
    argument.endStructure();
    return argument;
}

} // namespace corvel::platform::unit_properties

namespace corvel::platform {

namespace {

using namespace unit_properties;

// The manager answers at once; one that has not answered by then will not.
constexpr int kUserManagerCallTimeoutMs = 20000;

void registerTypes()
{
    // The static makes this run once per process, however many managers are created. Lists are
    // registered beside their elements because Qt D-Bus looks up a marshaller for each list type
    // itself.
    static const bool registered = [] {
        qDBusRegisterMetaType<Property>();
        qDBusRegisterMetaType<QList<Property>>();
        qDBusRegisterMetaType<Command>();
        qDBusRegisterMetaType<QList<Command>>();
        qDBusRegisterMetaType<AuxiliaryUnit>();
        qDBusRegisterMetaType<QList<AuxiliaryUnit>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// A desktop's name for an application it started as a service of the user's:
// "app-<application>@<random>.service", with only the characters a unit
// name may hold.
QString unitName(const QString &program)
{
    // "/usr/bin/my app+" gives "app-my_app_@", then 32 random hexadecimal digits and ".service".
    // Letters outside ASCII become underscores too. The random part lets the same program be
    // started again while an earlier unit still exists.
    QString application = QFileInfo(program).fileName();
    for (QChar &c : application) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u':' && c != u'_' && c != u'.' && c != u'-')
            c = u'_';
    }
    return QStringLiteral("app-%1@%2.service")
        .arg(application, QUuid::createUuid().toString(QUuid::Id128));
}

Property property(const QString &name, const QVariant &value)
{
    return { name, QDBusVariant(value) };
}

} // namespace

UserServiceManager::UserServiceManager(const QDBusConnection &userBus) : m_bus(userBus)
{
    registerTypes();
}

QString UserServiceManager::busAddress(const QString &runtimeFolder)
{
    // D-Bus addresses escape every byte outside this set as %XX.
    const QByteArray path = QFile::encodeName(runtimeFolder + QStringLiteral("/bus"));
    QString escaped;
    for (const char byte : path) {
        // char may be signed; without the cast, a byte such as 0xC3 could turn negative and be
        // written wrongly. Escaping goes by byte, not by character: a space becomes "%20" and a
        // UTF-8 "é" becomes "%c3%a9", while "/run/user/1000/bus" stays as it is.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '/' || c == '.' || c == '*')
            escaped += QLatin1Char(char(c));
        else
            escaped += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("unix:path=") + escaped;
}

Status UserServiceManager::start(const ShellStartRequest &request)
{
    // The connection must already be open, since a closed one has no interface object to ask;
    // LogindDesktopShell::start() checks that before it comes here.
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value())
        return Failure::refused(DesktopShell::kLauncherCall, "the user's service manager is not on the user's bus");

    // The program appears twice, as the file to execute and as argv[0]: "/usr/bin/x" with "-a"
    // gives the argv "/usr/bin/x", "-a".
    const Command command { request.program, QStringList { request.program } + request.arguments, false };
    const QList<Property> properties {
        property(QStringLiteral("Description"), QFileInfo(request.program).fileName()),
        property(QStringLiteral("ExecStart"), QVariant::fromValue(QList<Command> { command })),
        property(QStringLiteral("WorkingDirectory"), request.folder),
        // Gone once the program ends, also when it fails.
        property(QStringLiteral("CollectMode"), QStringLiteral("inactive-or-failed")),
    };
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("StartTransientUnit"));
    // "fail" makes the manager refuse the job rather than replace a conflicting one already
    // queued. The empty list of auxiliary units still has to be sent, as the method's signature
    // includes it.
    message << unitName(request.program) << QStringLiteral("fail") << QVariant::fromValue(properties)
            << QVariant::fromValue(QList<AuxiliaryUnit>());
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kUserManagerCallTimeoutMs);
    // A normal reply means that the manager accepted the start job, not that the program is
    // already running; how the program fares later is not reported here.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Failure::refused(DesktopShell::kStartCall,
                                QStringLiteral("the user's service manager refused to start %1: %2: %3")
                                        .arg(request.program, reply.errorName(), reply.errorMessage())
                                        .toStdString());
    return {};
}

} // namespace corvel::platform
