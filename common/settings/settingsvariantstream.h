#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace corvel {

// The value of a settings file's "@Variant(...)" text: the bytes after
// "@Variant(" (the closing parenthesis included, as QSettings reads them),
// a QVariant in the data-stream form of Qt 4.0.
struct SettingsVariant
{
    QVariant value;
    // A count or length named more elements or bytes than the stream holds.
    // QSettings reserves room for all of them before it finds them missing
    // (tens of gigabytes for a forged count); this reading never does.
    bool overstated = false;
};

// The value as QSettings reads it, for the types QSettings writes there for
// this client: lists and maps of texts, byte arrays, numbers and flags, and
// lists and maps of those. Nothing for any other type or a deeper nesting:
// the caller leaves such a value to QSettings.
std::optional<SettingsVariant> readSettingsVariant(QByteArray stream);

} // namespace corvel
