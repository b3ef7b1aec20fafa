#include "platform/service/systemdunit.h"

#include <QDir>

namespace corvel {

namespace {

// systemd reads "%" as the start of a specifier in both places the values go.
QString withoutSpecifiers(QString value)
{
    return value.replace(QLatin1Char('%'), QLatin1String("%%"));
}

} // namespace

bool systemdAcceptsExecutablePath(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    for (const QChar c : path) {
        // A name that did not decode has no faithful form in the unit either.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"' || c == u'\'' || c == u'\\'
            || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

QString systemdUnitText(const QString &executablePath, const QString &description)
{
    if (!systemdAcceptsExecutablePath(executablePath))
        return {};
    QString text = systemdUnitTemplate();
    // The template quotes the program, so a space in its path stays in it.
    text.replace(QStringLiteral("@SERVICE_EXECUTABLE@"), withoutSpecifiers(executablePath));
    text.replace(QStringLiteral("@SERVICE_DESCRIPTION@"), withoutSpecifiers(description.simplified()));
    return text;
}

} // namespace corvel
