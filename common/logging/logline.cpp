#include "common/logging/logline.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <iterator>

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

// The names of programs and protocols the product runs that hold a digit:
// words of its own vocabulary, never a value.
bool isProgramNameWithDigits(QStringView word)
{
    static const char *const names[] = { "tun2socks", "IPv4", "IPv6" };
    return std::any_of(std::begin(names), std::end(names), [word](const char *name) {
        return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
}

// Letters, and the joints of a qualified name ("IpcServer::start",
// "non-empty"); also a function's name ("XrayProtocol::start()"), a name in
// brackets as a tag ("[tun2socks]") and the product's names with a digit.
bool isNameWord(QStringView word)
{
    if (word.size() > 2 && word.front() == u'[' && word.back() == u']')
        word = word.sliced(1, word.size() - 2);
    if (word.size() > 2 && word.endsWith(u"()"))
        word.chop(2);
    if (isProgramNameWithDigits(word))
        return true;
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

// Words that name a secret or a credential: the value after one may be of
// letters only ("password hunter"). Whole words (or their plural), never
// parts of ordinary ones ("passed", "bypass", "keyboard", "certain").
bool isSecretWord(QStringView word)
{
    static const char *const words[] = { "password", "passphrase", "passwd", "passcode", "pwd", "secret",
                                         "token", "key", "privkey", "psk", "otp", "pin", "nonce", "cookie",
                                         "credential", "cert", "certificate", "auth", "authorization", "bearer",
                                         "uuid", "id", "username", "userid" };
    for (const char *secret : words) {
        const QLatin1String text(secret);
        if (word.compare(text, Qt::CaseInsensitive) == 0
            || (word.size() == text.size() + 1 && word.startsWith(text, Qt::CaseInsensitive)
                && word.back().toLower() == u's'))
            return true;
    }
    return false;
}

// Nouns a person's name may follow ("user alice", "account bob"); after an
// article or a determiner they are ordinary nouns ("another user").
bool isIdentityNoun(QStringView word, QStringView previous)
{
    static const char *const nouns[] = { "user", "login", "account", "email" };
    static const char *const determiners[] = { "a", "an", "the", "another", "any", "each", "every", "no",
                                               "this", "that", "other", "same", "its", "their", "our",
                                               "your", "my", "his", "her", "which", "whose", "one" };
    const auto isOneOf = [](QStringView text, const auto &list) {
        return std::any_of(std::begin(list), std::end(list), [text](const char *entry) {
            return text.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0;
        });
    };
    return isOneOf(word, nouns) && !isOneOf(previous, determiners);
}

// The parts of a compound name: "api_key", "x-auth-token", "privateKey".
QList<QStringView> nameParts(QStringView word)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        const bool end = i == word.size();
        const bool joint = !end && !word.at(i).isLetter();
        const bool camel = !end && i > start && word.at(i).isUpper() && word.at(i - 1).isLower();
        if (end || joint || camel) {
            if (i > start)
                parts << word.sliced(start, i - start);
            start = joint ? i + 1 : i;
        }
    }
    return parts;
}

// A word after which a value may follow that no rule above would catch: it
// and what follows stay out.
bool namesASecret(QStringView word, QStringView previous)
{
    if (isIdentityNoun(word, previous))
        return true;
    QString joined;
    for (const QStringView part : nameParts(word)) {
        if (isSecretWord(part))
            return true;
        joined += part;
    }
    // "user_name", "User-Id".
    return isSecretWord(joined);
}

// A word's text without the comma, colon, semicolon or sentence end that
// closes it.
QStringView withoutClosingMark(QStringView word)
{
    while (!word.isEmpty()
           && (word.back() == u',' || word.back() == u':' || word.back() == u';' || word.back() == u'.'
               || word.back() == u'!'))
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
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &word = parts.at(i);
        const QStringView bare = withoutClosingMark(word);
        const QStringView previous = i > 0 ? withoutClosingMark(parts.at(i - 1)) : QStringView();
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
        if (namesASecret(bare, previous)) {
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
