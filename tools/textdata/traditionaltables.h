#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The Simplified to Traditional tables of the window: a character table for
// U+4E00 to U+9FFF and a table of the terms the product's texts use, both
// taken from OpenCC's s2t dictionaries (as text, written by opencc_dict),
// and the product's own term choices on top.
class TraditionalTables
{
public:
    // Reads the dictionaries in OpenCC's text form: "key<TAB>value value".
    bool loadCharacters(const QString &path, QString *error);
    bool loadPhrases(const QString &path, QString *error);

    // Keeps the phrases that occur in the texts and that the character table
    // alone would convert differently; then puts the overrides on top.
    void selectTerms(const QStringList &texts, const QJsonObject &overrides);

    QByteArray script() const;

private:
    QString convertCharacters(const QString &text) const;

    QHash<QChar, QChar> m_characters;
    QHash<QString, QString> m_phrases;
    QJsonObject m_terms;
};
