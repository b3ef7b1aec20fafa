#pragma once

#include <QByteArray>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace corvel {

// The two forms in which QSettings keeps a value as QDataStream bytes in a
// settings file: "@Variant(...)", a QVariant in the data-stream form of
// Qt 4.0, and "@DateTime(...)", a QVariant holding a date and time in the
// form of Qt 5.6.
enum class SettingsVariantForm { Variant, DateTime };

// A settings text in one of those forms: which form, and its stream bytes.
struct SettingsVariantText
{
    SettingsVariantForm form;
    QByteArray stream;
};

// The form and stream of a text that starts with "@Variant(" or "@DateTime("
// and ends with ")"; nothing for any other text.
std::optional<SettingsVariantText> settingsVariantText(QStringView text);

// The value of such a text: the bytes after "@Variant(" or "@DateTime(" (the
// closing parenthesis included, as QSettings reads them).
struct SettingsVariant
{
    QVariant value;
    // A count or length named more elements or bytes than the stream holds.
    // QSettings reserves room for all of them before it finds them missing
    // (tens of gigabytes for a forged count); this reading never does.
    bool overstated = false;
};

// The value as QSettings reads it, for the types QSettings writes there for
// this client: lists and maps of texts, byte arrays, numbers, flags and
// nulls, lists and maps of those, JSON arrays and objects, and (in the
// "@DateTime" form only) a date and time. Nothing for any other type or a
// nesting deeper than 32 levels: what QDataStream would make of those is not
// known in advance.
std::optional<SettingsVariant> readSettingsVariant(QByteArray stream,
                                                   SettingsVariantForm form = SettingsVariantForm::Variant);

// Whether QSettings reads these bytes within the bytes they hold: a value
// readSettingsVariant() reads, with no count or length overstated.
bool isBoundedSettingsVariant(QByteArray stream, SettingsVariantForm form = SettingsVariantForm::Variant);

} // namespace corvel
