#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

namespace corvel {

// A line of an INI settings file as QSettings splits the file: where its text
// starts and how long it is, its line end not included.
struct SettingsTextLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const SettingsTextLine &other) const = default;
};

// The lines of an INI settings file holding a value QSettings would hand to
// QDataStream ("@Variant(...)" or "@DateTime(...)", alone or in a list) that
// this client cannot read within its bytes: a type it does not store, a
// nesting deeper than it follows, or a count or length beyond the bytes
// present. QSettings asks for room for every element such a count names
// before it finds them missing (over a hundred gigabytes for a forged one),
// which ends the process where a failed allocation throws or a sanitizer
// watches; no such value may reach it. The text is
// split into lines and values exactly as QSettings splits it, comments,
// quotes, escapes and continued lines included, and every line counts,
// whatever its section or key.
QList<SettingsTextLine> findUnreadableSettingsValues(QByteArrayView text);

// The text with those lines taken out (their line ends stay), checked again:
// what is left holds no such value.
QByteArray withoutUnreadableSettingsValues(QByteArrayView text, const QList<SettingsTextLine> &lines);

// Whether the text QSettings writes for the value is one that
// findUnreadableSettingsValues() lets through.
bool isReadableSettingsValue(const QVariant &value);

// Whether the settings file holds such a value; false for a file that does
// not exist or cannot be read.
bool holdsUnreadableSettingsValues(const QString &fileName);

// Whether QSettings(organization, application) reads the user's files, the
// application's and the organisation's, within their bytes.
bool areUserSettingsFilesReadable(const QString &organization, const QString &application);

// A settings file that holds such values is damaged: it is copied next to
// itself (".unreadable-" and the time, the owner's only) and written back
// without them, under QSettings' lock, before QSettings reads it. The copy's
// path; empty when the file holds none, or when no copy could be made: the
// values are taken out all the same, as QSettings could not read them.
QString setAsideUnreadableSettingsValues(const QString &fileName);

} // namespace corvel
