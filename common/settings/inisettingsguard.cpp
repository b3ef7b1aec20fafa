#include "common/settings/inisettingsguard.h"

#include "common/settings/inivalueunescaper.h"
#include "common/settings/settingsvariantstream.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace corvel {

namespace {

// What QSettings' INI reader makes of each byte of a line: spaces it skips
// before a line, and the bytes that end a line or mean something in it.
enum CharTrait : quint8 { Space = 1, Special = 2 };

constexpr std::array<quint8, 256> kCharTraits = [] {
    std::array<quint8, 256> traits{};
    for (const char ch : { '\t', '\n', '\r', ' ' })
        traits[quint8(ch)] |= Space;
    for (const char ch : { '\n', '\r', '"', ';', '=', '\\' })
        traits[quint8(ch)] |= Special;
    return traits;
}();

bool isSpace(char ch)
{
    return kCharTraits[quint8(ch)] & Space;
}

bool isSpecial(char ch)
{
    return kCharTraits[quint8(ch)] & Special;
}

struct IniLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // in the text; -1 without an "=" outside quotes
};

// The next line as QSettings reads it: blank lines and comment lines are
// skipped, a line ends at a line end or a ";" outside quotes, and goes on
// past a line end in quotes or after a backslash.
bool readIniLine(QByteArrayView data, qsizetype &dataPos, IniLine &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype lineStart = dataPos;
    while (lineStart < size && isSpace(data[lineStart]))
        ++lineStart;
    qsizetype i = lineStart;
    bool ended = false;
    while (i < size && !ended) {
        char ch = data[i];
        while (!isSpecial(ch) && ++i < size)
            ch = data[i];
        if (i == size)
            break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                // A line end of two characters is escaped whole.
                if (i < size && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' starts a comment line
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < size && isSpace(data[i]))
                ++i;
            lineStart = i;
        } else if (!inQuotes) { // ';' ends the line
            --i;
            ended = true;
        }
    }
    dataPos = i;
    line.start = lineStart;
    line.length = i - lineStart;
    return line.length > 0;
}

// Whether QSettings reads the text within its bytes: any text but one it
// hands to QDataStream, and such a one that is bounded.
bool isReadableText(const QString &text)
{
    const std::optional<SettingsVariantText> variant = settingsVariantText(text);
    return !variant || isBoundedSettingsVariant(variant->stream, variant->form);
}

// The text QSettings writes for one value (not a list of them): a stream in
// the "@DateTime" or "@Variant" form for any type it does not write as text.
bool isReadableSingleValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::QByteArray:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QRect:
    case QMetaType::QSize:
    case QMetaType::QPoint:
        return true;
    default:
        break;
    }
    const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
    QByteArray stream;
    {
        QDataStream writer(&stream, QIODevice::WriteOnly);
        writer.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        writer << value;
    }
    // The closing parenthesis is read with the stream.
    stream += ')';
    return isBoundedSettingsVariant(stream, dateTime ? SettingsVariantForm::DateTime : SettingsVariantForm::Variant);
}

// How long the file's other writer may hold QSettings' lock.
constexpr int kFileLockWaitMs = 10000;

std::optional<QByteArray> fileContent(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray withoutLines(QByteArrayView text, const QList<SettingsTextLine> &lines)
{
    QByteArray kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    for (const SettingsTextLine &line : lines) {
        kept += text.sliced(from, line.start - from);
        from = line.start + line.length;
    }
    kept += text.sliced(from);
    return kept;
}

} // namespace

QList<SettingsTextLine> findUnreadableSettingsValues(QByteArrayView text)
{
    // QSettings skips a byte order mark.
    const qsizetype offset = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView data = text.sliced(offset);
    QList<SettingsTextLine> found;
    qsizetype pos = 0;
    IniLine line;
    while (readIniLine(data, pos, line)) {
        // Section headers, and lines without a key that QSettings skips.
        if (data[line.start] == '[' || line.equals < 0)
            continue;
        const QByteArrayView value = data.sliced(line.equals + 1, line.start + line.length - line.equals - 1);
        const QStringList texts = unescapeIniValue(value).elements;
        if (!std::all_of(texts.cbegin(), texts.cend(), isReadableText))
            found.append({ offset + line.start, line.length });
    }
    return found;
}

QByteArray withoutUnreadableSettingsValues(QByteArrayView text, const QList<SettingsTextLine> &lines)
{
    QByteArray kept = withoutLines(text, lines);
    // Taking a line out leaves its neighbours as they were read; should a
    // value still be found, it goes too, and after a few rounds everything.
    for (int round = 0; round < 4; ++round) {
        const QList<SettingsTextLine> left = findUnreadableSettingsValues(kept);
        if (left.isEmpty())
            return kept;
        kept = withoutLines(kept, left);
    }
    return findUnreadableSettingsValues(kept).isEmpty() ? kept : QByteArray();
}

bool isReadableSettingsValue(const QVariant &value)
{
    // A list of other than one value is written as a list of texts, each
    // element on its own.
    if (value.metaType().id() == QMetaType::QVariantList) {
        const QVariantList elements = value.toList();
        if (elements.size() != 1)
            return std::all_of(elements.cbegin(), elements.cend(), isReadableSingleValue);
    }
    return isReadableSingleValue(value);
}

bool holdsUnreadableSettingsValues(const QString &fileName)
{
    const std::optional<QByteArray> text = fileContent(fileName);
    return text && !findUnreadableSettingsValues(*text).isEmpty();
}

bool areUserSettingsFilesReadable(const QString &organization, const QString &application)
{
    // Made only to name the files: QSettings reads values when asked for them.
    const QString applicationFile = QSettings(organization, application).fileName();
    const QString organisationFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, organization).fileName();
    return !holdsUnreadableSettingsValues(applicationFile) && !holdsUnreadableSettingsValues(organisationFile);
}

QString setAsideUnreadableSettingsValues(const QString &fileName)
{
    if (!holdsUnreadableSettingsValues(fileName))
        return {};
    QLockFile lock(fileName + QStringLiteral(".lock"));
    if (!lock.tryLock(kFileLockWaitMs))
        qWarning() << "Settings: another writer holds a settings file with unreadable values; they are taken out all the same";
    // Read again under the lock: another writer may have changed the file.
    const std::optional<QByteArray> text = fileContent(fileName);
    const QList<SettingsTextLine> lines = text ? findUnreadableSettingsValues(*text) : QList<SettingsTextLine>();
    if (lines.isEmpty())
        return {};
    const QString copy = fileName + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFile::copy(fileName, copy))
        QFile::setPermissions(copy, kOwnerOnly);
    else
        qCritical() << "Settings: a settings file with unreadable values could not be copied aside";
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    const QByteArray kept = withoutUnreadableSettingsValues(*text, lines);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::permissions(fileName))
        || file.write(kept) != kept.size() || !file.commit()) {
        qCritical() << "Settings: the unreadable values could not be taken out of a settings file:" << file.errorString();
        return QFile::exists(copy) ? copy : QString();
    }
    qCritical().noquote() << "Settings:" << lines.size()
                          << "values QSettings cannot read within their bytes were taken out of a settings file; it was copied to"
                          << copy;
    return QFile::exists(copy) ? copy : QString();
}

} // namespace corvel
