/*
 * Acts as a desktop shell whose behaviour is set by a JSON state file. The file is read again for
 * each question, so an edit takes effect at the next one, even between two steps of the same
 * start. A start goes through the configured steps, then finds the shell process's user and
 * environment, checks the verb, records the request and only then launches the program. The first
 * stage that fails decides the result.
 */
#include "platform/shell/statefiledesktopshell.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include "platform/faults/systemerrors.h"
#include "platform/shell/userprocessstart.h"

namespace corvel::platform {

namespace {

const QString kStateFile = QStringLiteral("desktop-shell.json");
const QString kRequestsFile = QStringLiteral("shell-start-requests.jsonl");
// The state file is small; anything larger is not one.
constexpr qint64 kStateLimit = 64 * 1024;

// The automation steps between the shell-windows object and the start, in order.
const QStringList kSteps = {
    QStringLiteral("shell-windows"),  QStringLiteral("desktop-window"),      QStringLiteral("browser-service"),
    QStringLiteral("shell-view"),     QStringLiteral("background-dispatch"), QStringLiteral("folder-view"),
    QStringLiteral("application"),    QStringLiteral("shell-dispatch"),      QStringLiteral("shell-execute"),
};

QJsonObject readState(const QString &folder)
{
    QFile file(QDir(folder).filePath(kStateFile));
    // A missing, oversized or malformed file gives an empty object, which reads as no shell
    // process and no configured failure.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kStateLimit)
        return {};
    return QJsonDocument::fromJson(file.read(kStateLimit)).object();
}

// A configured result; an unreadable one fails rather than passes.
HResult resultValue(const QJsonValue &value)
{
    // An absent entry means success, so the state file needs to name only what should fail. An
    // entry that is there but is not a string, such as the bare number 5, gives Fail.
    if (value.isUndefined())
        return hresult::Ok;
    HResult result = hresult::Fail;
    if (!value.isString() || !hresult::parseHex(value.toString().toStdString(), result))
        return hresult::Fail;
    return result;
}

HResult fromErrno(int error)
{
    // Access and permission errors fold into one result. Anything not listed, such as the ECHILD
    // or EIO that startDetachedAsUser() can answer, becomes the general Fail.
    switch (error) {
    case ENOENT:
        return hresult::fromSystemError(system_error::FileNotFound);
    case EACCES:
    case EPERM:
        return hresult::AccessDenied;
    default:
        return hresult::Fail;
    }
}

// The shell's own environment, which the programs it starts inherit.
std::optional<QByteArrayList> processEnvironment(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends each entry with a zero byte, so "A=1", "B=2" split into three parts, the
    // last one empty. Removing the empty parts leaves just the real entries.
    QByteArrayList entries = file.readAll().split('\0');
    entries.removeAll(QByteArray());
    return entries;
}

} // namespace

StateFileDesktopShell::StateFileDesktopShell(QString stateFolder) : m_stateFolder(std::move(stateFolder))
{
}

QString StateFileDesktopShell::installedStateFolder()
{
    return QStringLiteral(KY_DESKTOP_SHELL_STATE_DIR);
}

std::optional<qint64> StateFileDesktopShell::shellProcessId() const
{
    const QJsonValue processId = readState(m_stateFolder).value(QLatin1String("processId"));
    // JSON numbers are doubles, so the range is checked before the conversion, which is undefined
    // for values qint64 cannot hold. A fraction is cut off: 12.7 becomes 12.
    if (!processId.isDouble() || processId.toDouble() < 1 || processId.toDouble() > 4194304)
        return std::nullopt;
    return qint64(processId.toDouble());
}

HResult StateFileDesktopShell::initializeApartment()
{
    return resultValue(readState(m_stateFolder).value(QLatin1String("apartment")));
}

void StateFileDesktopShell::releaseApartment()
{
}

HResult StateFileDesktopShell::configuredResult(const QString &step) const
{
    return resultValue(readState(m_stateFolder).value(QLatin1String("steps")).toObject().value(step));
}

HResult StateFileDesktopShell::execute(const ShellStartRequest &request)
{
    // The order of kSteps decides which failure is reported: with both "shell-view" and
    // "application" failing, the result of "shell-view" is returned and "application" is not
    // looked at.
    for (const QString &step : kSteps) {
        if (const HResult result = configuredResult(step); hresult::failed(result))
            return result;
    }
    // No configured shell, a process whose credentials cannot be had and an unreadable environment
    // all end in the same InvalidHandle.
    const std::optional<qint64> shell = shellProcessId();
    const std::optional<ProcessCredentials> user = shell ? processCredentials(*shell) : std::nullopt;
    const std::optional<QByteArrayList> environment = shell ? processEnvironment(*shell) : std::nullopt;
    if (!user || !environment)
        return hresult::fromSystemError(system_error::InvalidHandle);
    if (request.verb != QLatin1String("open"))
        return hresult::InvalidArgument;
    // Recorded before the launch, so the file also lists requests whose program then fails to
    // start, and a request that cannot be recorded starts nothing.
    if (!record(request))
        return hresult::fromSystemError(system_error::WriteFault);
    // Runs of blanks count as one: "-a  -b" gives the two arguments "-a" and "-b". Quotes do not
    // hold words together.
    const int error = startDetachedAsUser(request.file, request.parameters.split(u' ', Qt::SkipEmptyParts),
                                          request.folder, *user, *environment);
    return error == 0 ? hresult::Ok : fromErrno(error);
}

bool StateFileDesktopShell::record(const ShellStartRequest &request) const
{
    QFile file(QDir(m_stateFolder).filePath(kRequestsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QJsonObject line {
        { QStringLiteral("file"), request.file },     { QStringLiteral("parameters"), request.parameters },
        { QStringLiteral("folder"), request.folder }, { QStringLiteral("verb"), request.verb },
        { QStringLiteral("show"), request.show },
    };
    // Compact JSON escapes line breaks inside values, so each request stays on one line of its
    // own.
    return file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') > 0;
}

} // namespace corvel::platform
