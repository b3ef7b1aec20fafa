#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "platform/system/consolecontrol.h"

namespace corvel {

class ProcessList;

class Utils : public QObject
{
    Q_OBJECT
public:
    // An empty object for text that is not a JSON object.
    static QJsonObject jsonFromString(const QString &text);
    static QString jsonToString(const QJsonObject &object, QJsonDocument::JsonFormat format = QJsonDocument::Compact);
    // The parser's error text, empty when the text is valid JSON.
    static QString verifyJsonString(const QString &text);
    static QString fromBase64Url(const QString &text);

    // The file name of a program of this system, beside the application when
    // absolutePath is set.
    static QString executable(const QString &baseName, bool absolutePath);

    // The programs the service may start: its own beside it, the system's
    // from the platform's system folder, never from an environment value.
    static QString openVpnExecutable();
    static QString tun2socksExecutable();
    static QString wireGuardServiceExecutable();

    // Creates the folder with every missing parent; an existing one is fine.
    static bool initializePath(const QString &path);

    // Characters drawn from A-Z, a-z and 0-9 by the system's secure generator.
    static QString getRandomString(int length);

    static bool processIsRunning(const QString &executableFileName);
    static bool processIsRunning(const QString &executableFileName, const ProcessList &processes);

    static bool sendConsoleCtrlEvent(qint64 processId, ConsoleEvent event);
    static bool sendConsoleCtrlEvent(qint64 processId, ConsoleEvent event, ConsoleControl &console);
};

} // namespace corvel
