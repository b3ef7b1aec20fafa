#include "client/account/publicinformation/publicinformation.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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

bool isWordChar(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isPatternSpace(char16_t u)
{
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// Lower case as a caseless pattern compares tag names: ASCII letters, and
// the long s and the Kelvin sign, which fold onto "s" and "k".
char16_t asciiLower(char16_t u)
{
    if (u == 0x017F)
        return u's';
    if (u == 0x212A)
        return u'k';
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
}

// Whether the lower-case ASCII `name` is written at `at`, in any case.
bool nameAt(QStringView s, qsizetype at, QLatin1StringView name)
{
    if (at < 0 || at + name.size() > s.size())
        return false;
    const char16_t *d = s.utf16() + at;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (asciiLower(d[i]) != char16_t(name.at(i).unicode()))
            return false;
    }
    return true;
}

// `name` at `at`, ending at a word boundary, as "<name\b" needs it.
bool tagNameAt(QStringView s, qsizetype at, QLatin1StringView name)
{
    const qsizetype end = at + name.size();
    return nameAt(s, at, name) && (end == s.size() || !isWordChar(s.utf16()[end]));
}

// The end of "</name\s*>" when one starts at `at` (which holds "</"), else -1.
qsizetype closingEndAt(QStringView s, qsizetype at, QLatin1StringView name)
{
    if (!nameAt(s, at + 2, name))
        return -1;
    const char16_t *d = s.utf16();
    qsizetype q = at + 2 + name.size();
    while (q < s.size() && isPatternSpace(d[q]))
        ++q;
    return q < s.size() && d[q] == u'>' ? q + 1 : -1;
}

struct Closing
{
    qsizetype start;
    qsizetype end;
};

// The "</name\s*>" closings of one name, asked for with rising positions:
// each "</" of the text is looked at once.
class Closings
{
public:
    Closings(QStringView s, QLatin1StringView name) : m_s(s), m_name(name) {}

    // The first closing that starts at or after `from`.
    std::optional<Closing> from(qsizetype from)
    {
        if (m_found && m_found->start >= from)
            return m_found;
        m_found.reset();
        for (qsizetype p = m_s.indexOf(QLatin1StringView("</"), std::max(from, m_searched)); p >= 0;
             p = m_s.indexOf(QLatin1StringView("</"), p + 1)) {
            const qsizetype end = closingEndAt(m_s, p, m_name);
            if (end >= 0) {
                m_found = Closing { p, end };
                m_searched = p + 1;
                return m_found;
            }
        }
        m_searched = m_s.size();
        return std::nullopt;
    }

private:
    QStringView m_s;
    QLatin1StringView m_name;
    std::optional<Closing> m_found;
    qsizetype m_searched = 0;
};

// The first ">" at or after a position, asked for with rising positions:
// the positions asked for after an opening's name never fall back past a
// ">", since names are letters.
class NextGreater
{
public:
    explicit NextGreater(QStringView s) : m_s(s) {}
    qsizetype from(qsizetype from)
    {
        if (m_at == -1)
            return -1;
        if (m_at < from)
            m_at = m_s.indexOf(u'>', from);
        return m_at;
    }

private:
    QStringView m_s;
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
    Openings(QStringView s, const QList<QLatin1StringView> &names)
        : m_s(s), m_names(names.begin(), names.end()), m_greater(s)
    {
    }

    // The first opening at or after `from`; none when no later one can end.
    std::optional<Opening> from(qsizetype from)
    {
        for (qsizetype i = m_s.indexOf(u'<', from); i >= 0; i = m_s.indexOf(u'<', i + 1)) {
            // Most openings are ruled out by their first letter.
            const char16_t first = i + 1 < m_s.size() ? asciiLower(m_s.utf16()[i + 1]) : 0;
            for (int n = 0; n < int(m_names.size()); ++n) {
                const QLatin1StringView name = m_names[n];
                if (first != char16_t(name.front().unicode()) || !tagNameAt(m_s, i + 1, name))
                    continue;
                const qsizetype nameEnd = i + 1 + name.size();
                const qsizetype gt = m_greater.from(nameEnd);
                if (gt < 0)
                    return std::nullopt;
                return Opening { i, nameEnd, gt + 1, n };
            }
        }
        return std::nullopt;
    }

private:
    QStringView m_s;
    std::vector<QLatin1StringView> m_names;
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
    Elements(QStringView s, const QList<QLatin1StringView> &names) : m_openings(s, names)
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
    Tags(QStringView s, QLatin1StringView name) : m_openings(s, { name }) {}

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

// The text without some ranges, or nothing when there are none to remove:
// a megabyte is copied only when something changes.
class Cutter
{
public:
    explicit Cutter(QStringView s) : m_s(s) {}

    void cut(qsizetype from, qsizetype to)
    {
        if (m_out.isNull())
            m_out.reserve(m_s.size());
        m_out += m_s.mid(m_copied, from - m_copied);
        m_copied = to;
    }

    std::optional<QString> result()
    {
        if (m_out.isNull())
            return std::nullopt;
        m_out += m_s.mid(m_copied);
        return std::move(m_out);
    }

private:
    QStringView m_s;
    QString m_out;
    qsizetype m_copied = 0;
};

// The text without the elements of `name` whose opening tag the predicate
// accepts (given the attributes' start and end), each up to its closing.
template<typename Accept>
std::optional<QString> withoutElements(QStringView s, QLatin1StringView name, Accept accept)
{
    Tags tags(s, name);
    Closings closings(s, name);
    Cutter cutter(s);
    while (const std::optional<Opening> opening = tags.next()) {
        if (!accept(opening->nameEnd, opening->end - 1))
            continue;
        const std::optional<Closing> end = closings.from(opening->end);
        if (!end)
            break;
        cutter.cut(opening->start, end->end);
        tags.resumeAt(end->end);
    }
    return cutter.result();
}

// The text without every range the finder gives (openings or elements),
// left to right.
template<typename Finder>
std::optional<QString> withoutFound(QStringView s, Finder &&finder)
{
    Cutter cutter(s);
    qsizetype at = 0;
    while (const auto found = finder.from(at)) {
        cutter.cut(found->start, found->end);
        at = found->end;
    }
    return cutter.result();
}

// The text without the openings "<(names)\b[^>]*>".
std::optional<QString> withoutOpenings(QStringView s, const QList<QLatin1StringView> &names)
{
    return withoutFound(s, Openings(s, names));
}

std::optional<QString> removeBlocks(QStringView html)
{
    return withoutFound(html, Elements(html, { QLatin1StringView("script"), QLatin1StringView("style"),
                                               QLatin1StringView("template"), QLatin1StringView("noscript") }));
}

// The legal note: the first p element whose class names the note, kept
// when its content is short.
QString legalNote(QStringView s)
{
    static const QLatin1StringView noteClass("ky-legal-original-note");
    static const QRegularExpression classAttribute(
        QStringLiteral("\\bclass\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"), QRegularExpression::CaseInsensitiveOption);
    Tags tags(s, QLatin1StringView("p"));
    Closings closings(s, QLatin1StringView("p"));
    while (const std::optional<Opening> opening = tags.next()) {
        const QStringView attributes = s.mid(opening->nameEnd, opening->end - 1 - opening->nameEnd);
        // Only tags that mention the class can name it; most mention none.
        bool named = false;
        if (attributes.contains(noteClass, Qt::CaseInsensitive)) {
            for (auto match = classAttribute.globalMatch(attributes); match.hasNext() && !named;) {
                const QRegularExpressionMatch found = match.next();
                const QString value = found.captured(1).isNull() ? found.captured(2) : found.captured(1);
                for (const QString &name : value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    named = named || name.compare(noteClass, Qt::CaseInsensitive) == 0;
            }
        }
        if (!named)
            continue;
        const std::optional<Closing> closing = closings.from(opening->end);
        if (!closing)
            return QString();
        const qsizetype length = closing->start - opening->end;
        if (length > 2000)
            return QString();
        return QStringLiteral("<p>") + s.mid(opening->end, length).toString() + QStringLiteral("</p>");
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
    explicit PlainText(QStringView html) : m_s(html), m_d(html.utf16()), m_greater(html) {}

    QString text() &&
    {
        // Every character written stands for at least one read, so the
        // output never outgrows the input.
        m_out.resize(m_s.size() + 2);
        m_w = reinterpret_cast<char16_t *>(m_out.data());
        qsizetype i = 0;
        const qsizetype size = m_s.size();
        while (i < size) {
            const char16_t c = m_d[i];
            if (c == u'<') {
                const qsizetype next = tag(i);
                if (next < 0)
                    break;
                if (next > i) {
                    i = next;
                    continue;
                }
            } else if (c == u'&') {
                i = reference(i);
                continue;
            } else if (isPatternSpace(c)) {
                m_space = true;
                ++i;
                continue;
            }
            put(c);
            ++i;
        }
        m_out.truncate(m_written);
        return std::move(m_out).trimmed();
    }

private:
    // A lower-case tag name, short enough for every name that matters.
    struct Name
    {
        char16_t chars[12];
        qsizetype size = 0;
        bool operator==(std::u16string_view other) const
        {
            return std::u16string_view(chars, size) == other;
        }
    };

    static bool isBlock(const Name &name)
    {
        // Sorted, for a binary search per tag.
        static constexpr std::u16string_view blocks[] {
            u"address", u"article", u"aside", u"blockquote", u"caption", u"center", u"dd", u"div", u"dl", u"dt",
            u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header",
            u"hr", u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"tbody", u"td", u"tfoot",
            u"th", u"thead", u"tr", u"ul"
        };
        static_assert(std::is_sorted(std::begin(blocks), std::end(blocks)));
        return std::binary_search(std::begin(blocks), std::end(blocks), std::u16string_view(name.chars, name.size));
    }

    void write(char16_t c) { m_w[m_written++] = c; }

    void put(char16_t c)
    {
        if (m_break && m_written > 0)
            write(u'\n');
        else if (m_space && m_written > 0 && m_w[m_written - 1] != u'\n')
            write(u' ');
        m_break = false;
        m_space = false;
        write(c);
    }

    // Handles the markup at `at`: the position after it, `at` when it is
    // text after all, or -1 when nothing after it is shown.
    qsizetype tag(qsizetype at)
    {
        const qsizetype size = m_s.size();
        if (at + 3 < size && m_d[at + 1] == u'!' && m_d[at + 2] == u'-' && m_d[at + 3] == u'-') {
            const qsizetype end = m_s.indexOf(QLatin1StringView("-->"), at + 4);
            return end < 0 ? -1 : end + 3;
        }
        qsizetype p = at + 1;
        const bool closing = p < size && m_d[p] == u'/';
        if (closing)
            ++p;
        const bool declaration = p < size && (m_d[p] == u'!' || m_d[p] == u'?');
        if (!declaration && (p >= size || !QChar(m_d[p]).isLetter()))
            return at;
        qsizetype nameEnd = p;
        while (nameEnd < size && (QChar(m_d[nameEnd]).isLetterOrNumber() || m_d[nameEnd] == u'-'))
            ++nameEnd;
        const qsizetype gt = m_greater.from(nameEnd);
        if (gt < 0)
            return -1;
        if (declaration)
            return gt + 1;
        Name name;
        if (nameEnd - p > qsizetype(std::size(name.chars)))
            return gt + 1; // longer than any name that means something here
        for (qsizetype k = p; k < nameEnd; ++k)
            name.chars[name.size++] = asciiLower(m_d[k]);
        if (!closing) {
            for (QLatin1StringView hidden : { QLatin1StringView("script"), QLatin1StringView("style"),
                                              QLatin1StringView("head"), QLatin1StringView("title") }) {
                if (nameMatches(name, hidden))
                    return closingAfter(hidden, gt + 1);
            }
        }
        if (name == u"br") {
            write(u'\n');
            m_space = false;
            m_break = false;
        } else if (isBlock(name)) {
            m_break = true;
        }
        return gt + 1;
    }

    static bool nameMatches(const Name &name, QLatin1StringView other)
    {
        if (name.size != other.size())
            return false;
        for (qsizetype i = 0; i < name.size; ++i) {
            if (name.chars[i] != char16_t(other.at(i).unicode()))
                return false;
        }
        return true;
    }

    // The position after "</name\s*>" following `from`; -1 without one.
    qsizetype closingAfter(QLatin1StringView name, qsizetype from)
    {
        for (qsizetype p = m_s.indexOf(QLatin1StringView("</"), from); p >= 0;
             p = m_s.indexOf(QLatin1StringView("</"), p + 2)) {
            const qsizetype end = closingEndAt(m_s, p, name);
            if (end >= 0)
                return end;
        }
        return -1;
    }

    // A character reference at `at`; the position after it.
    qsizetype reference(qsizetype at)
    {
        struct Named
        {
            std::u16string_view name;
            char16_t character;
        };
        static constexpr Named named[] { { u"amp", u'&' }, { u"lt", u'<' }, { u"gt", u'>' }, { u"quot", u'"' },
                                         { u"apos", u'\'' }, { u"nbsp", u' ' }, { u"copy", 0xA9 },
                                         { u"reg", 0xAE }, { u"mdash", 0x2014 }, { u"ndash", 0x2013 },
                                         { u"hellip", 0x2026 }, { u"middot", 0xB7 } };
        const qsizetype size = m_s.size();
        qsizetype end = at + 1;
        while (end < size && end - at <= 10 && (QChar(m_d[end]).isLetterOrNumber() || m_d[end] == u'#'))
            ++end;
        if (end < size && m_d[end] == u';' && end > at + 1) {
            const QStringView body = m_s.mid(at + 1, end - at - 1);
            const std::u16string_view bodyChars(body.utf16(), body.size());
            for (const Named &entry : named) {
                if (entry.name == bodyChars) {
                    put(entry.character);
                    return end + 1;
                }
            }
            if (body.startsWith(u'#')) {
                bool ok = false;
                const uint code = body.startsWith(QLatin1StringView("#x"), Qt::CaseInsensitive)
                                      ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    if (QChar::requiresSurrogates(code)) {
                        put(QChar::highSurrogate(code));
                        put(QChar::lowSurrogate(code));
                    } else {
                        put(char16_t(code));
                    }
                    return end + 1;
                }
            }
        }
        put(u'&');
        return at + 1;
    }

    QStringView m_s;
    const char16_t *m_d;
    NextGreater m_greater;
    QString m_out;
    char16_t *m_w = nullptr;
    qsizetype m_written = 0;
    bool m_space = false;
    bool m_break = false;
};

} // namespace

bool isRequestId(const QString &id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.:-]{1,120}")));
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
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("/(?:") + kLanguageFolders + QStringLiteral(")?(features|contact|privacy|terms|support)/")));
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() && match.captured(1) == page;
}

QString withoutBlocks(const QString &html)
{
    std::optional<QString> removed = removeBlocks(html);
    return removed ? std::move(*removed) : html;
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
    // Each step works on a view of the last text that was made, and makes a
    // new one only when it removes something.
    QString made = legalNote(html);
    QStringView working = QStringView(html).mid(main->contentStart, main->contentEnd - main->contentStart);
    if (!made.isEmpty()) {
        made += working;
        working = made;
    }
    const auto take = [&](std::optional<QString> &&changed) {
        if (!changed)
            return;
        made = std::move(*changed);
        working = made;
    };
    if (page == QLatin1StringView("features") || page == QLatin1StringView("contact")) {
        const QRegularExpression link(
            QStringLiteral("\\bhref\\s*=\\s*([\"'])(?:") + QRegularExpression::escape(originText(websiteOrigin))
                + QStringLiteral(")?/(?:") + kLanguageFolders
                + QStringLiteral(")?(?:download|support)/(?:\\?[^\"']*)?\\1"),
            QRegularExpression::CaseInsensitiveOption);
        take(withoutElements(working, QLatin1StringView("a"), [&](qsizetype from, qsizetype to) {
            return link.match(working.mid(from, to - from)).hasMatch();
        }));
    }
    take(withoutOpenings(working, { QLatin1StringView("img"), QLatin1StringView("iframe"),
                                    QLatin1StringView("object"), QLatin1StringView("embed"),
                                    QLatin1StringView("link"), QLatin1StringView("input") }));
    return PlainText(working).text();
}

} // namespace corvel::KyPublicInformation
