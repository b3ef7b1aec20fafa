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

// A word's text without the comma, colon or semicolon that closes it.
QStringView withoutClosingMark(QStringView word)
{
    while (!word.isEmpty() && (word.back() == u',' || word.back() == u':' || word.back() == u';'))
        word.chop(1);
    return word;
}

bool endsWithColon(const QString &word)
{
    return word.endsWith(u':');
}

// A dash standing alone joins two parts of a sentence: "for <value> - the texts ...".
bool isDash(const QString &word)
{
    return word == QLatin1String("-") || word == QStringLiteral("\u2013") || word == QStringLiteral("\u2014");
}

} // namespace

QString consoleEventName(const QString &message, bool valuesFollow)
{
    constexpr int kMaxWords = 32;
    constexpr qsizetype kMaxWordLength = 32;
    const QString withheld = QString::fromLatin1(kWithheldValue);
    QStringList words;
    // Between a value and the next break of the sentence every word stays out.
    bool inValue = false;
    int shownWords = 0;
    const auto withhold = [&] {
        if (words.isEmpty() || words.constLast() != withheld)
            words << withheld;
    };
    QStringList parts = message.split(u' ', Qt::SkipEmptyParts);
    // Values a stream appended after its literal: one withheld value at the end.
    if (valuesFollow)
        parts << QStringLiteral("\"\"");
    for (const QString &word : std::as_const(parts)) {
        const QStringView bare = withoutClosingMark(word);
        const bool breaksTheSentence = isDash(word) || bare.size() < word.size();
        if (inValue) {
            if (isDash(word)) {
                words << word;
                inValue = false;
            } else if (breaksTheSentence) {
                // The closing mark of the withheld run: "for ..., then".
                words.last() += word.mid(bare.size());
                inValue = false;
            }
            continue;
        }
        if (isDash(word)) {
            words << word;
            continue;
        }
        if (namesASecret(bare)) {
            // What follows a word such as "password" may be the secret itself.
            withhold();
            break;
        }
        if (shownWords == kMaxWords || bare.size() > kMaxWordLength || !isNameWord(bare)) {
            withhold();
            if (shownWords == kMaxWords)
                break;
            words.last() += word.mid(bare.size());
            inValue = bare.size() == word.size();
            continue;
        }
        words << word;
        ++shownWords;
    }
    // "Cannot open log file: <path>" names its event before the colon.
    while (!words.isEmpty() && words.constLast().startsWith(withheld) && words.size() > 1
           && endsWithColon(words.at(words.size() - 2)))
        words.removeLast();
    if (shownWords == 0)
        return {};
    QString name = words.join(u' ');
    while (!name.isEmpty() && (name.back() == u',' || name.back() == u':' || name.back() == u';'))
        name.chop(1);
    return name;
}

} // namespace corvel
