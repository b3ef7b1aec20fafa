// A second client process for the credential-store tests: opens the settings
// store under a given folder with the platform's credential store, reads and
// optionally writes one encrypted value, and prints what happened as JSON.
//   settings_probe <settings folder> <service> <timeout ms> <key> [value to write]
#include "common/settings/keychaincredentialstore.h"
#include "common/settings/secureqsettings.h"

#include <QCoreApplication>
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
        auto credentials = std::make_shared<KeychainCredentialStore>(
            args.at(2), std::chrono::milliseconds(args.at(3).toInt()));
        SecureQSettings store(QStringLiteral("Probe Org"), QStringLiteral("Probe App"), credentials);
        const QVariant read = store.value(args.at(4));
        result.insert("valid", read.isValid());
        result.insert("value", QString::fromUtf8(read.toByteArray()));
        if (args.size() > 5)
            result.insert("written", store.setValue(args.at(4), args.at(5).toUtf8()));
    }
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}
