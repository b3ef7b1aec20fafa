#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace corvel {

// The text QSettings writes into a fresh INI file for these keys and values
// (keys case-sensitive, as on every platform but Windows and macOS): the same
// sections in the same order, the same escaping of keys and values and the
// same "@" forms. It covers the types the settings store keeps (text, bytes,
// text lists, booleans, integers, no value); for any other type it gives
// nothing, and the caller writes with QSettings.
//
// The escaped form of each value is kept between calls, so a write that
// changes one key of a file holding megabytes of server list escapes only
// that key's value, and a byte array only from its first change.
class IniSettingsWriter
{
public:
    std::optional<QByteArray> serialize(const QMap<QString, QVariant> &values);
    // The same text as pieces to write one after another: a long value's
    // escaped text is its own piece, shared with what is kept, not copied.
    std::optional<QByteArrayList> serializeInPieces(const QMap<QString, QVariant> &values);

private:
    // A byte array's "@ByteArray(" text, which can be taken up again from
    // the first byte that changed.
    class EscapedBytes
    {
    public:
        // Makes `text` (what this escaped last time, or anything for the
        // first call) the escaped form of `bytes`.
        void escape(const QByteArray &bytes, QByteArray &text);

    private:
        struct ResumePoint
        {
            qsizetype textSize;
            unsigned afterEscape; // 1 when the byte before was an escape
        };
        QByteArray m_source; // the bytes last escaped
        qsizetype m_quotedByte = -1; // their first byte that makes the value quoted
        std::vector<ResumePoint> m_resumePoints; // one every so many bytes
    };

    struct EscapedValue
    {
        QVariant value;
        QByteArray text;
        EscapedBytes bytes;
    };
    const QByteArray *escapedValue(const QString &key, const QVariant &value);

    QHash<QString, EscapedValue> m_escaped;
};

} // namespace corvel
