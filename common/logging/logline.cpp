#include "common/logging/logline.h"

#include <QStringList>
#include <QStringView>

namespace corvel {

QString logLevelTag(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace: return QStringLiteral("[TRACE]");
    case LogLevel::Debug: return QStringLiteral("[DEBUG]");
    case LogLevel::Info: return QStringLiteral("[INFO]");
    case LogLevel::Warning: return QStringLiteral("[WARNING]");
    case LogLevel::Error: return QStringLiteral("[ERROR]");
    }
    return {};
}

QString formatLogLine(LogLevel level, const QDateTime &utcTime)
{
    return formatConsoleLine(level, utcTime, QString());
}

QString formatConsoleLine(LogLevel level, const QDateTime &utcTime, const QString &eventName)
{
    const QString time = utcTime.toUTC().toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss.zzz'Z']"));
    // Literals, not namespace-scope objects: messages can arrive before main.
    return QStringLiteral("%1 %2 %3 %4 : %5")
            .arg(time, logLevelTag(level), QStringLiteral("Kestrel Yard"), QStringLiteral("runtime"),
                 eventName.isEmpty() ? QStringLiteral("runtime_event_details_withheld") : eventName);
}

namespace {

// Letters, and the joints of a qualified name ("IpcServer::start", "non-empty").
bool isNameWord(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            continue;
        if ((c == u'-' || c == u'_' || c == u'~' || c == u':') && i > 0)
            continue;
        if (c == u'~' && i + 1 < word.size())
            continue;
        return false;
    }
    return !word.isEmpty();
}

// A word after which a value may follow that no rule above would catch (a
// password of letters only): it and what follows stay out.
bool namesASecret(QStringView word)
{
    static const char *const prefixes[] = { "pass", "pwd", "secret", "token", "key", "cookie", "credential", "auth",
                                            "private", "session", "cert", "nonce", "uuid", "user", "login",
                                            "account", "mail" };
    static const char *const words[] = { "id", "otp", "pin", "psk" };
    for (const char *prefix : prefixes) {
        if (word.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    for (const char *secret : words) {
        if (word.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString consoleEventName(const QString &message)
{
    constexpr int kMaxWords = 10;
    constexpr qsizetype kMaxWordLength = 32;
    QStringList words;
    for (QStringView word : QStringView(message).split(u' ', Qt::SkipEmptyParts)) {
        // A closing comma, colon or semicolon belongs to the sentence.
        QStringView bare = word;
        while (!bare.isEmpty() && (bare.back() == u',' || bare.back() == u':' || bare.back() == u';'))
            bare.chop(1);
        if (words.size() == kMaxWords || bare.size() > kMaxWordLength || !isNameWord(bare) || namesASecret(bare))
            break;
        words << word.toString();
    }
    QString name = words.join(u' ');
    while (!name.isEmpty() && (name.back() == u',' || name.back() == u':' || name.back() == u';'))
        name.chop(1);
    return name;
}

} // namespace corvel
