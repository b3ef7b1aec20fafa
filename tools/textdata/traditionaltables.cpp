#include "tools/textdata/traditionaltables.h"

#include <QFile>
#include <QTextStream>

#include "tools/textdata/localetables.h"

namespace {

// Calls back with the key and the first candidate of each line.
template <typename Visit>
bool readDictionary(const QString &path, QString *error, Visit visit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + QStringLiteral(": cannot be read");
        return false;
    }
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0)
            continue;
        const QString key = line.left(tab);
        const QString first = line.mid(tab + 1).section(u' ', 0, 0);
        if (!first.isEmpty())
            visit(key, first);
    }
    return true;
}

bool inUnifiedRange(QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }

} // namespace

bool TraditionalTables::loadCharacters(const QString &path, QString *error)
{
    return readDictionary(path, error, [this](const QString &key, const QString &value) {
        if (key.size() == 1 && value.size() == 1 && inUnifiedRange(key.at(0)) && key != value)
            m_characters.insert(key.at(0), value.at(0));
    });
}

bool TraditionalTables::loadPhrases(const QString &path, QString *error)
{
    return readDictionary(path, error, [this](const QString &key, const QString &value) {
        if (key.size() > 1)
            m_phrases.insert(key, value);
    });
}

QString TraditionalTables::convertCharacters(const QString &text) const
{
    QString converted = text;
    for (QChar &c : converted)
        c = m_characters.value(c, c);
    return converted;
}

void TraditionalTables::selectTerms(const QStringList &texts, const QJsonObject &overrides)
{
    // Only substrings of the texts can be terms: look those up instead of
    // scanning every phrase of the dictionary against every text.
    for (const QString &text : texts) {
        for (qsizetype start = 0; start < text.size(); ++start) {
            for (qsizetype length = 2; start + length <= text.size() && length <= 16; ++length) {
                const QString candidate = text.mid(start, length);
                const auto phrase = m_phrases.constFind(candidate);
                if (phrase != m_phrases.constEnd() && convertCharacters(candidate) != phrase.value())
                    m_terms.insert(candidate, phrase.value());
            }
        }
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        m_terms.insert(it.key(), it.value());
}

QByteArray TraditionalTables::script() const
{
    // Two strings of equal length, the keys in code point order: the window
    // finds a character with one native search instead of building a table.
    QList<QChar> keys = m_characters.keys();
    std::sort(keys.begin(), keys.end());
    QString simplified;
    QString traditional;
    for (QChar key : keys) {
        simplified += key;
        traditional += m_characters.value(key);
    }
    return ".pragma library\n// Generated from OpenCC's s2t dictionaries by ky_textdata.\n" + scriptVariable("terms", m_terms)
           + "var simplifiedCharacters = \"" + simplified.toUtf8() + "\";\n"
           + "var traditionalCharacters = \"" + traditional.toUtf8() + "\";\n";
}
