// A second client process for the credential-store tests: opens the settings
// store under a given folder with the platform's credential store, reads and
// optionally writes one encrypted value, and prints what happened as JSON.
//   settings_probe <settings folder> <service> <timeout ms> <key> [value to write
//                  [times to write [busy wait ms]]]
// With several writes it also prints how long each took.
#include "common/settings/secureqsettings.h"
#include "platform/credentials/keychaincredentialstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, args.at(1));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, args.at(1));

    QJsonObject result;
    {
        const int times = args.size() > 6 ? args.at(6).toInt() : 1;
        const std::chrono::milliseconds busyWait(args.size() > 7 ? args.at(7).toInt() : 2000);
        auto credentials = std::make_shared<KeychainCredentialStore>(
            args.at(2), std::chrono::milliseconds(args.at(3).toInt()), busyWait);
        SecureQSettings store(QStringLiteral("Probe Org"), QStringLiteral("Probe App"), credentials);
        const QVariant read = store.value(args.at(4));
        result.insert("valid", read.isValid());
        result.insert("value", QString::fromUtf8(read.toByteArray()));
        QJsonArray writeMs;
        for (int i = 0; args.size() > 5 && i < times; ++i) {
            QElapsedTimer timer;
            timer.start();
            result.insert("written", store.setValue(args.at(4), args.at(5).toUtf8()));
            writeMs.append(qint64(timer.elapsed()));
        }
        result.insert("writeMs", writeMs);
    }
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}
