#include "client/ui/controllers/localtimetext.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>

namespace corvel {

QString LocalTimeText::format(const QString &instant, const QString &language)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d{1,6})?(?:Z|[+-]\\d{2}:\\d{2})")));
    // The pattern bounds the length first, so a long text costs no parsing.
    if (instant.size() > 40 || !pattern.match(instant).hasMatch())
        return QString();
    const QDateTime parsed = QDateTime::fromString(instant, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return QString();
    const QDateTime local = parsed.toLocalTime();
    const QLocale locale(language);
    // The offset's digits are the language's, as the date's are.
    const auto twoDigits = [&locale](int value) {
        return value < 10 ? locale.zeroDigit() + locale.toString(value) : locale.toString(value);
    };
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1 UTC%2%3:%4")
        .arg(locale.toString(local, QLocale::ShortFormat), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"),
             twoDigits(minutes / 60), twoDigits(minutes % 60));
}

} // namespace corvel
