// The settings file's INI reader, held to QSettings: whatever it reads, it
// reads as QSettings does (the same keys, types and values); what it leaves
// to QSettings it gives nothing for. A value QSettings would read through
// QDataStream beyond its bytes (a forged count, for which QSettings first
// asks room for every element: over a hundred gigabytes) is found in the
// text, whatever its form, and taken out before QSettings reads the rest:
// libFuzzer's allocation limit reports one that is missed.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "common/settings/inisettingsguard.h"
#include "common/settings/inisettingsparser.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray text = kyfuzz::bytes(data, size);
    const QList<SettingsTextLine> unreadable = findUnreadableSettingsValues(text);
    const QByteArray readable = withoutUnreadableSettingsValues(text, unreadable);
    if (!findUnreadableSettingsValues(readable).isEmpty())
        std::abort();

    // A new name each time: QSettings caches what it read by file name.
    static QTemporaryDir folder;
    static quint64 count = 0;
    const QString path = folder.filePath(QStringLiteral("fuzz-%1.ini").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(readable) != readable.size())
        std::abort();
    file.close();
    QVariantMap expected;
    QSettings::Status status = QSettings::NoError;
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            expected.insert(key, settings.value(key));
        status = settings.status();
    }
    QFile::remove(path);

    bool overstated = false;
    const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text, &overstated);
    if (!parsed || overstated)
        return 0;
    // What the reader reads bounded, QSettings reads bounded too.
    if (!unreadable.isEmpty() || status != QSettings::NoError)
        std::abort();
    if (parsed->keys() != expected.keys())
        std::abort();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant &mine = parsed->value(it.key());
        if (mine.metaType() != it.value().metaType() || mine != it.value())
            std::abort();
    }
    return 0;
}
