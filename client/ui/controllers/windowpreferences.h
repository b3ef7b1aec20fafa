#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The window's own choices: plain text values under "KestrelYardV4/" in the
// client's default settings store, beside the encrypted keys but written
// without encryption. Any key may be read; only the allow-list is written.
class WindowPreferences
{
public:
    static inline const QString kGroup = QStringLiteral("KestrelYardV4/");
    static const QStringList &allowedKeys();

    // The stored value as text, or the fallback when the key is absent.
    static QString read(const QString &key, const QString &fallback);
    // False, with nothing written, for a key outside the allow-list, a
    // language outside the list, or a write the store could not complete.
    static bool store(const QString &key, const QString &value);

private:
    // The text that is stored for a value the window gives.
    static QString normalized(const QString &key, const QString &value);
};

} // namespace corvel
