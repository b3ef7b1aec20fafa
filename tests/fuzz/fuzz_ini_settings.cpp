// The settings file's INI reader, held to QSettings: whatever it reads, it
// reads as QSettings does (the same keys, types and values); what it leaves
// to QSettings it gives nothing for. A text with an overstated "@Variant"
// count is not given to QSettings, which would first make room for all the
// elements it names (gigabytes): the reader's reading of it is held to
// QSettings' in the unit test and the replay corpus.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "common/settings/inisettingsparser.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray text = kyfuzz::bytes(data, size);
    bool overstated = false;
    const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text, &overstated);
    if (!parsed || overstated)
        return 0;

    // A new name each time: QSettings caches what it read by file name.
    static QTemporaryDir folder;
    static quint64 count = 0;
    const QString path = folder.filePath(QStringLiteral("fuzz-%1.ini").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        std::abort();
    file.close();
    QVariantMap expected;
    {
        QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError)
            std::abort();
        for (const QString &key : settings.allKeys())
            expected.insert(key, settings.value(key));
    }
    QFile::remove(path);
    if (parsed->keys() != expected.keys())
        std::abort();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant &mine = parsed->value(it.key());
        if (mine.metaType() != it.value().metaType() || mine != it.value())
            std::abort();
    }
    return 0;
}
