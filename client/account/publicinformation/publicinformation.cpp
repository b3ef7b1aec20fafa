#include "client/account/publicinformation/publicinformation.h"

#include <QList>
#include <QRegularExpression>
#include <QHash>

#include <array>
#include <optional>

namespace corvel::KyPublicInformation {

namespace {

const QStringList kPages { QStringLiteral("features"), QStringLiteral("contact"), QStringLiteral("privacy"),
                           QStringLiteral("terms"), QStringLiteral("support"), QStringLiteral("refund-policy") };
const QStringList kLocales { QStringLiteral("zh"), QStringLiteral("zh-Hant"), QStringLiteral("en"),
                             QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("es"),
                             QStringLiteral("fa"), QStringLiteral("fr"), QStringLiteral("hi"),
                             QStringLiteral("id"), QStringLiteral("ja"), QStringLiteral("ko"),
                             QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("th"),
                             QStringLiteral("tr"), QStringLiteral("vi") };
// The language folders of the site's pages other than English.
const QString kLanguageFolders = QStringLiteral("zh/|zh-hant/|ar/|de/|es/|fa/|fr/|hi/|id/|ja/|ko/|pt/|ru/|th/|tr/|vi/");

QString originText(const QUrl &origin)
{
    QString text = origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// Lower case as a caseless pattern compares tag names: ASCII letters, and
// the long s and the Kelvin sign, which fold onto "s" and "k".
char16_t asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0x017F)
        return u's';
    if (u == 0x212A)
        return u'k';
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
}

// Whether the lower-case ASCII `name` is written at `at`, in any case.
bool nameAt(const QString &s, qsizetype at, QLatin1StringView name)
{
    if (at < 0 || at + name.size() > s.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (asciiLower(s.at(at + i)) != char16_t(name.at(i).unicode()))
            return false;
    }
    return true;
}

// `name` at `at`, ending at a word boundary, as "<name\b" needs it.
bool tagNameAt(const QString &s, qsizetype at, QLatin1StringView name)
{
    const qsizetype end = at + name.size();
    return nameAt(s, at, name) && (end == s.size() || !isWordChar(s.at(end)));
}

struct Closing
{
    qsizetype start;
    qsizetype end;
};

// Every "</name\s*>" of the text, in order, asked for with rising positions.
class Closings
{
public:
    Closings(const QString &s, QLatin1StringView name)
    {
        for (qsizetype p = s.indexOf(QLatin1StringView("</")); p >= 0; p = s.indexOf(QLatin1StringView("</"), p + 1)) {
            if (!nameAt(s, p + 2, name))
                continue;
            qsizetype q = p + 2 + name.size();
            while (q < s.size() && isPatternSpace(s.at(q)))
                ++q;
            if (q < s.size() && s.at(q) == u'>')
                m_list.append({ p, q + 1 });
        }
    }

    // The first closing that starts at or after `from`.
    std::optional<Closing> from(qsizetype from)
    {
        while (m_next < m_list.size() && m_list.at(m_next).start < from)
            ++m_next;
        if (m_next == m_list.size())
            return std::nullopt;
        return m_list.at(m_next);
    }

private:
    QList<Closing> m_list;
    qsizetype m_next = 0;
};

// The first ">" at or after a position, asked for with rising positions:
// the positions asked for after an opening's name never fall back past a
// ">", since names are letters.
class NextGreater
{
public:
    explicit NextGreater(const QString &s) : m_s(s) {}
    qsizetype from(qsizetype from)
    {
        if (m_at == -1)
            return -1;
        if (m_at < from)
            m_at = m_s.indexOf(u'>', from);
        return m_at;
    }

private:
    const QString &m_s;
    qsizetype m_at = -2;
};

struct Opening
{
    qsizetype start;
    qsizetype nameEnd;
    qsizetype end; // after its ">"
    int name;
};

// The openings "<name\b[^>]*>" of some names, left to right; each scan
// position is visited once and every ">" search moves forwards, so a body
// of openings without ends costs one pass.
class Openings
{
public:
    Openings(const QString &s, QList<QLatin1StringView> names) : m_s(s), m_names(std::move(names)), m_greater(s) {}

    // The first opening at or after `from`; none when no later one can end.
    std::optional<Opening> from(qsizetype from)
    {
        for (qsizetype i = m_s.indexOf(u'<', from); i >= 0; i = m_s.indexOf(u'<', i + 1)) {
            for (int n = 0; n < m_names.size(); ++n) {
                if (!tagNameAt(m_s, i + 1, m_names.at(n)))
                    continue;
                const qsizetype nameEnd = i + 1 + m_names.at(n).size();
                const qsizetype gt = m_greater.from(nameEnd);
                if (gt < 0)
                    return std::nullopt;
                return Opening { i, nameEnd, gt + 1, n };
            }
        }
        return std::nullopt;
    }

private:
    const QString &m_s;
    QList<QLatin1StringView> m_names;
    NextGreater m_greater;
};

struct Element
{
    qsizetype start;
    qsizetype contentStart;
    qsizetype contentEnd;
    qsizetype end;
};

// Elements "<(names)\b[^>]*>.*?</\1\s*>" as a global match finds them.
class Elements
{
public:
    Elements(const QString &s, const QList<QLatin1StringView> &names) : m_openings(s, names)
    {
        for (QLatin1StringView name : names) {
            m_closings.emplace_back(s, name);
            m_exhausted.append(false);
        }
    }

    std::optional<Element> from(qsizetype from)
    {
        qsizetype at = from;
        while (const std::optional<Opening> opening = m_openings.from(at)) {
            at = opening->start + 1;
            if (m_exhausted.at(opening->name))
                continue;
            if (const std::optional<Closing> closing = m_closings.at(opening->name).from(opening->end))
                return Element { opening->start, opening->end, closing->start, closing->end };
            // No closing of that name follows: no later opening of it matches.
            m_exhausted[opening->name] = true;
            if (!m_exhausted.contains(false))
                return std::nullopt;
        }
        return std::nullopt;
    }

private:
    Openings m_openings;
    std::vector<Closings> m_closings;
    QList<bool> m_exhausted;
};

// The tags "<name\b[^>]*>" of one name, each once: an opening inside the
// tag visited last adds nothing, its attributes being part of that tag's.
class Tags
{
public:
    Tags(const QString &s, QLatin1StringView name) : m_openings(s, { name }) {}

    std::optional<Opening> next()
    {
        while (const std::optional<Opening> opening = m_openings.from(m_at)) {
            m_at = opening->start + 1;
            if (opening->end == m_lastEnd)
                continue;
            m_lastEnd = opening->end;
            return opening;
        }
        return std::nullopt;
    }

    void resumeAt(qsizetype at) { m_at = at; }

private:
    Openings m_openings;
    qsizetype m_at = 0;
    qsizetype m_lastEnd = -1;
};

// The text without the elements of `name` whose opening tag the predicate
// accepts (given the attributes' start and end), each up to its closing.
template<typename Accept>
QString withoutElements(const QString &s, QLatin1StringView name, Accept accept)
{
    Tags tags(s, name);
    Closings closings(s, name);
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    while (const std::optional<Opening> opening = tags.next()) {
        if (!accept(opening->nameEnd, opening->end - 1))
            continue;
        const std::optional<Closing> end = closings.from(opening->end);
        if (!end)
            break;
        out += QStringView(s).mid(copied, opening->start - copied);
        copied = end->end;
        tags.resumeAt(end->end);
    }
    out += QStringView(s).mid(copied);
    return out;
}

// The text without the openings "<(names)\b[^>]*>".
QString withoutOpenings(const QString &s, const QList<QLatin1StringView> &names)
{
    Openings openings(s, names);
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    while (const std::optional<Opening> opening = openings.from(copied)) {
        out += QStringView(s).mid(copied, opening->start - copied);
        copied = opening->end;
    }
    out += QStringView(s).mid(copied);
    return out;
}

// The legal note: the first p element whose class names the note, kept
// when its content is short.
QString legalNote(const QString &s)
{
    static const QRegularExpression classAttribute(
        QStringLiteral("\\bclass\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"), QRegularExpression::CaseInsensitiveOption);
    Tags tags(s, QLatin1StringView("p"));
    Closings closings(s, QLatin1StringView("p"));
    while (const std::optional<Opening> opening = tags.next()) {
        const QStringView attributes = QStringView(s).mid(opening->nameEnd, opening->end - 1 - opening->nameEnd);
        bool named = false;
        for (auto match = classAttribute.globalMatch(attributes); match.hasNext() && !named;) {
            const QRegularExpressionMatch found = match.next();
            const QString value = found.captured(1).isNull() ? found.captured(2) : found.captured(1);
            for (const QString &name : value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                named = named || name.compare(QLatin1StringView("ky-legal-original-note"), Qt::CaseInsensitive) == 0;
        }
        if (!named)
            continue;
        const std::optional<Closing> closing = closings.from(opening->end);
        if (!closing)
            return QString();
        const qsizetype length = closing->start - opening->end;
        if (length > 2000)
            return QString();
        return QStringLiteral("<p>") + s.mid(opening->end, length) + QStringLiteral("</p>");
    }
    return QString();
}

// The plain text of markup, as a rich-text document shows it, in one pass:
// block elements end lines, white space collapses, character references are
// read, comments and the content of head, title, script and style are not
// shown (an unclosed script or style hides the rest). Nothing is loaded,
// and no structure of the markup, however deep or long, costs more than
// its length; a text document's own parser does not promise that.
class PlainText
{
public:
    explicit PlainText(const QString &html) : m_s(html), m_greater(html) {}

    QString text()
    {
        m_out.reserve(m_s.size());
        qsizetype i = 0;
        while (i < m_s.size()) {
            const QChar c = m_s.at(i);
            if (c == u'<') {
                const qsizetype next = tag(i);
                if (next < 0)
                    break;
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            if (c == u'&') {
                i = reference(i);
                continue;
            }
            if (isPatternSpace(c))
                m_space = true;
            else
                put(c);
            ++i;
        }
        return m_out.trimmed();
    }

private:
    static bool isBlock(const QString &name)
    {
        static const QStringList blocks {
            "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt", "dd", "table", "tr",
            "td", "th", "thead", "tbody", "tfoot", "caption", "pre", "blockquote", "hr", "address", "section",
            "article", "header", "footer", "nav", "aside", "main", "form", "center", "figure", "figcaption"
        };
        return blocks.contains(name);
    }

    void put(QChar c)
    {
        if (m_break && !m_out.isEmpty())
            m_out += u'\n';
        else if (m_space && !m_out.isEmpty() && !m_out.endsWith(u'\n'))
            m_out += u' ';
        m_break = false;
        m_space = false;
        m_out += c;
    }

    // Handles the markup at `at`: the position after it, `at` when it is
    // text after all, or -1 when nothing after it is shown.
    qsizetype tag(qsizetype at)
    {
        if (QStringView(m_s).mid(at, 4) == u"<!--") {
            const qsizetype end = m_s.indexOf(QLatin1StringView("-->"), at + 4);
            return end < 0 ? -1 : end + 3;
        }
        qsizetype p = at + 1;
        const bool closing = p < m_s.size() && m_s.at(p) == u'/';
        if (closing)
            ++p;
        const bool declaration = p < m_s.size() && (m_s.at(p) == u'!' || m_s.at(p) == u'?');
        if (!declaration && (p >= m_s.size() || !m_s.at(p).isLetter()))
            return at;
        qsizetype nameEnd = p;
        while (nameEnd < m_s.size() && (m_s.at(nameEnd).isLetterOrNumber() || m_s.at(nameEnd) == u'-'))
            ++nameEnd;
        const qsizetype gt = m_greater.from(nameEnd);
        if (gt < 0)
            return -1;
        if (declaration)
            return gt + 1;
        QString name;
        for (qsizetype k = p; k < nameEnd; ++k)
            name += QChar(asciiLower(m_s.at(k)));
        if (!closing && (name == u"script" || name == u"style" || name == u"head" || name == u"title")) {
            const qsizetype end = closingAfter(name, gt + 1);
            return end;
        }
        if (name == u"br") {
            m_out += u'\n';
            m_space = false;
            m_break = false;
        } else if (isBlock(name)) {
            m_break = true;
        }
        return gt + 1;
    }

    // The position after "</name\s*>" following `from`; -1 without one.
    qsizetype closingAfter(const QString &name, qsizetype from)
    {
        const QString opener = QStringLiteral("</");
        for (qsizetype p = m_s.indexOf(opener, from); p >= 0; p = m_s.indexOf(opener, p + 2)) {
            qsizetype q = p + 2;
            if (!nameAt(m_s, q, QLatin1StringView(name.toLatin1())))
                continue;
            q += name.size();
            while (q < m_s.size() && isPatternSpace(m_s.at(q)))
                ++q;
            if (q < m_s.size() && m_s.at(q) == u'>')
                return q + 1;
        }
        return -1;
    }

    // A character reference at `at`; the position after it.
    qsizetype reference(qsizetype at)
    {
        static const QHash<QString, QChar> named { { "amp", u'&' }, { "lt", u'<' }, { "gt", u'>' },
                                                   { "quot", u'"' }, { "apos", u'\'' }, { "nbsp", u' ' },
                                                   { "copy", QChar(0xA9) }, { "reg", QChar(0xAE) },
                                                   { "mdash", QChar(0x2014) }, { "ndash", QChar(0x2013) },
                                                   { "hellip", QChar(0x2026) }, { "middot", QChar(0xB7) } };
        qsizetype end = at + 1;
        while (end < m_s.size() && end - at <= 10 && (m_s.at(end).isLetterOrNumber() || m_s.at(end) == u'#'))
            ++end;
        if (end < m_s.size() && m_s.at(end) == u';' && end > at + 1) {
            const QString body = m_s.mid(at + 1, end - at - 1);
            if (named.contains(body)) {
                put(named.value(body));
                return end + 1;
            }
            if (body.startsWith(u'#')) {
                bool ok = false;
                const uint code = body.startsWith(QLatin1StringView("#x"), Qt::CaseInsensitive)
                                      ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                    for (QChar part : character)
                        put(part);
                    return end + 1;
                }
            }
        }
        put(u'&');
        return at + 1;
    }

    const QString &m_s;
    NextGreater m_greater;
    QString m_out;
    bool m_space = false;
    bool m_break = false;
};

} // namespace

bool isRequestId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:-]{1,120}$"));
    return pattern.match(id).hasMatch();
}

QUrl pageUrl(const QUrl &websiteOrigin, const QString &page, const QString &locale)
{
    if (!kPages.contains(page) || !kLocales.contains(locale) || !websiteOrigin.isValid())
        return QUrl();
    QString prefix;
    if (locale == QLatin1StringView("en"))
        prefix.clear();
    else if (page == QLatin1StringView("refund-policy"))
        prefix = locale == QLatin1StringView("zh") ? QStringLiteral("zh/")
                 : locale == QLatin1StringView("zh-Hant") ? QStringLiteral("zh-hant/") : QString();
    else
        prefix = locale == QLatin1StringView("zh-Hant") ? QStringLiteral("zh-hant/") : locale + u'/';
    return QUrl(originText(websiteOrigin) + u'/' + prefix + page + QStringLiteral("/?ky_locale=") + locale);
}

bool isReplyUrl(const QUrl &url, const QUrl &websiteOrigin, const QString &page)
{
    if (url.scheme() != QLatin1StringView("https") || !url.userInfo().isEmpty()
        || url.host().compare(websiteOrigin.host(), Qt::CaseInsensitive) != 0
        || url.port(443) != websiteOrigin.port(443))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if (page == QLatin1StringView("refund-policy"))
        return path == QLatin1StringView("/refund-policy/") || path == QLatin1StringView("/zh/refund-policy/")
               || path == QLatin1StringView("/zh-hant/refund-policy/");
    static const QRegularExpression pattern(QStringLiteral("^/(?:") + kLanguageFolders
                                            + QStringLiteral(")?(features|contact|privacy|terms|support)/$"));
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() && match.captured(1) == page;
}

QString withoutBlocks(const QString &html)
{
    Elements blocks(html, { QLatin1StringView("script"), QLatin1StringView("style"), QLatin1StringView("template"),
                            QLatin1StringView("noscript") });
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    while (const std::optional<Element> block = blocks.from(copied)) {
        out += QStringView(html).mid(copied, block->start - copied);
        copied = block->end;
    }
    out += QStringView(html).mid(copied);
    return out;
}

QString text(const QByteArray &body, const QString &page, const QUrl &websiteOrigin)
{
    if (body.isEmpty() || body.size() > kMaximumBody)
        return QString();
    const QString html = withoutBlocks(QString::fromUtf8(body));
    Elements mains(html, { QLatin1StringView("main") });
    const std::optional<Element> main = mains.from(0);
    if (!main)
        return QString();
    QString working = legalNote(html) + html.mid(main->contentStart, main->contentEnd - main->contentStart);
    if (page == QLatin1StringView("features") || page == QLatin1StringView("contact")) {
        const QRegularExpression link(
            QStringLiteral("\\bhref\\s*=\\s*([\"'])(?:") + QRegularExpression::escape(originText(websiteOrigin))
                + QStringLiteral(")?/(?:") + kLanguageFolders
                + QStringLiteral(")?(?:download|support)/(?:\\?[^\"']*)?\\1"),
            QRegularExpression::CaseInsensitiveOption);
        working = withoutElements(working, QLatin1StringView("a"), [&](qsizetype from, qsizetype to) {
            return link.match(QStringView(working).mid(from, to - from)).hasMatch();
        });
    }
    working = withoutOpenings(working, { QLatin1StringView("img"), QLatin1StringView("iframe"),
                                         QLatin1StringView("object"), QLatin1StringView("embed"),
                                         QLatin1StringView("link"), QLatin1StringView("input") });
    return PlainText(working).text();
}

} // namespace corvel::KyPublicInformation
