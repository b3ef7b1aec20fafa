// Keys and values written into the settings file: the store's own writer must
// write exactly the bytes QSettings writes for them.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "common/settings/inisettingswriter.h"
#include "fuzzsupport.h"

#include <cstdlib>

namespace {

// Fields of the input, each a length byte and that many bytes.
class Fields
{
public:
    Fields(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    QByteArray field()
    {
        const size_t length = std::min<size_t>(byte(), m_size - std::min(m_pos, m_size));
        QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(length));
        m_pos += length;
        return bytes;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

QVariant valueOf(uint8_t type, const QByteArray &bytes)
{
    switch (type % 6) {
    case 0: return bytes;
    case 1: return QString::fromUtf8(bytes);
    case 2: return QString::fromUtf8(bytes).split(QLatin1Char('|'));
    case 3: return bytes.size() % 2 == 1;
    case 4: return bytes.toLongLong();
    default: return QVariant();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    static QTemporaryDir dir;
    Fields fields(data, size);
    QVariantMap values;
    while (!fields.atEnd() && values.size() < 16) {
        const uint8_t type = fields.byte();
        QString key = QString::fromUtf8(fields.field()).simplified();
        // QSettings stores keys in a normal form; only those reach the writer.
        key.replace(QStringLiteral("//"), QStringLiteral("/"));
        while (key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        while (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        if (key.isEmpty() || key.contains(QStringLiteral("//")))
            continue;
        values.insert(key, valueOf(type, fields.field()));
    }

    corvel::IniSettingsWriter writer;
    const std::optional<QByteArray> written = writer.serialize(values);
    if (!written)
        return 0; // a value QSettings writes itself
    const QString fileName = dir.filePath(QStringLiteral("fuzz.ini"));
    QFile::remove(fileName);
    {
        QSettings settings(fileName, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    // QSettings makes no file for no keys: that reads as empty text.
    QFile file(fileName);
    const QByteArray byQSettings = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if ((!file.isOpen() && file.exists()) || byQSettings != *written)
        std::abort();
    return 0;
}
