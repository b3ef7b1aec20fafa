#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace corvel {

// The keys and values QSettings reads from the text of an INI settings file
// where keys are case-sensitive (every platform but Windows and macOS), in a
// single pass and without QSettings' per-character work on long values.
// It takes the forms QSettings writes: sections, escaped keys, quoted and
// escaped values, string lists, "@ByteArray", "@Variant", "@DateTime",
// "@String" and "@Invalid".
// Anything else (comments, continued lines, a key twice, other "@" forms,
// "@Variant" values of types this client does not store, a line QSettings
// would call a format error) gives nothing, and the caller reads the file
// with QSettings, once no value in it is one QSettings cannot read within
// its bytes (see inisettingsguard.h).
// No size in the file is taken on trust: a "@Variant" count or length beyond
// the bytes present (a damaged or forged value) is read as QSettings reads
// it once it finds the elements missing, without first making room for them
// as QSettings does; `overstated`, when given, tells whether the file held one.
std::optional<QMap<QString, QVariant>> parseIniSettings(QByteArrayView text, bool *overstated = nullptr);

// Whether QSettings keeps the key as it stands: no empty part, no "/" at
// either end. Other keys it changes into this form first.
bool isNormalSettingsKey(const QString &key);

} // namespace corvel
