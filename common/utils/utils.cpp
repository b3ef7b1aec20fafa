#include "common/utils/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonParseError>
#include <QRandomGenerator>

#include "platform/system/processlist.h"

namespace corvel {

QJsonObject Utils::jsonFromString(const QString &text)
{
    return QJsonDocument::fromJson(text.trimmed().toUtf8()).object();
}

QString Utils::jsonToString(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(format));
}

QString Utils::verifyJsonString(const QString &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        return {};
    qDebug() << "WARNING: Json parse returns: " + error.errorString();
    return error.errorString();
}

QString Utils::fromBase64Url(const QString &text)
{
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    return QString::fromUtf8(QByteArray::fromBase64(standard.toLatin1()));
}

QString Utils::executable(const QString &baseName, bool absolutePath)
{
    if (!absolutePath)
        return baseName;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + baseName;
}

QString Utils::openVpnExecutable()
{
    return executable(QStringLiteral("openvpn"), true);
}

QString Utils::tun2socksExecutable()
{
    return executable(QStringLiteral("tun2socks"), true);
}

QString Utils::wireGuardServiceExecutable()
{
    return executable(QStringLiteral("wireguard/wireguard-service"), true);
}

bool Utils::initializePath(const QString &path)
{
    if (QDir().mkpath(path))
        return true;
    qWarning().noquote() << QStringLiteral("Cannot initialize path: '%1'").arg(path);
    return false;
}

QString Utils::getRandomString(int length)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString result;
    if (length <= 0)
        return result;
    result.reserve(length);
    while (result.size() < length) {
        // Six bits cover the 62 characters; redrawing 62 and 63 keeps the draw uniform.
        const quint64 value = QRandomGenerator::system()->generate64() & 0x3f;
        if (value < quint64(alphabet.size()))
            result.append(alphabet.at(int(value)));
    }
    return result;
}

bool Utils::processIsRunning(const QString &executableFileName)
{
    return processIsRunning(executableFileName, ProcessList::system());
}

bool Utils::processIsRunning(const QString &executableFileName, const ProcessList &processes)
{
    const platform::Result<QStringList> names = processes.snapshot();
    if (!names) {
        qWarning().noquote() << "Utils::processIsRunning: the process list could not be read:"
                             << QString::fromStdString(names.failure().text());
        return false;
    }
    return names->contains(executableFileName, Qt::CaseInsensitive);
}

bool Utils::sendConsoleCtrlEvent(qint64 processId, ConsoleEvent event)
{
    return sendConsoleCtrlEvent(processId, event, ConsoleControl::system());
}

bool Utils::sendConsoleCtrlEvent(qint64 processId, ConsoleEvent event, ConsoleControl &console)
{
    const platform::Status sent = console.sendEvent(processId, event);
    if (!sent)
        qWarning().noquote() << "Console event not delivered:" << QString::fromStdString(sent.failure().text());
    return sent.ok();
}

} // namespace corvel
