#pragma once

#include <QDirIterator>
#include <QFile>
#include <QJSValue>
#include <QJSValueIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <memory>

#include "tests/support/sourcepath.h"
#include "textlibraries.h"

// Every text the window's surface can show, gathered from where the window
// keeps them rather than from the calls that show them: the bridge, the text
// tables of the rules libraries, the three-form copies, and every Chinese
// text written in a page (also when it is passed on as a property).
struct TextInventory
{
    // Simplified Chinese source texts, shown through the window's kyTr.
    QSet<QString> chinese;
    // English texts the window translates as they are (kyUiCopy's English
    // form, the rules' English tables).
    QSet<QString> english;
    // Those of them shown through kyTr, which in Chinese show their Chinese
    // source: written into a kyTr call, or from a table worded that way.
    QSet<QString> englishThroughTr;
    // Rows written per language in a library: name -> language -> text.
    QMap<QString, QJSValue> languageRows;
    // Where each text came from, for the failure message.
    QHash<QString, QString> origin;

    static bool hasHan(const QString &text)
    {
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        return text.contains(han);
    }

    void addChinese(const QString &text, const QString &where)
    {
        if (text.trimmed().isEmpty() || !hasHan(text))
            return;
        chinese.insert(text);
        origin.insert(text, where);
    }

    void addEnglish(const QString &text, const QString &where)
    {
        if (text.trimmed().isEmpty() || hasHan(text))
            return;
        english.insert(text);
        origin.insert(text, where);
    }

    // Reads a JavaScript string literal's body.
    static QString unescaped(const QString &body)
    {
        QString text;
        for (int i = 0; i < body.size(); ++i) {
            QChar c = body.at(i);
            if (c != u'\\' || i + 1 >= body.size()) {
                text += c;
                continue;
            }
            const QChar next = body.at(++i);
            if (next == u'n')
                text += u'\n';
            else if (next == u't')
                text += u'\t';
            else if (next == u'u' && i + 4 < body.size()) {
                text += QChar(body.mid(i + 1, 4).toUShort(nullptr, 16));
                i += 4;
            } else
                text += next;
        }
        return text;
    }

    struct Literal
    {
        qsizetype start;
        qsizetype end;
        QString text;
    };

    static QList<Literal> literals(const QString &source)
    {
        static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
        QList<Literal> found;
        for (auto it = literal.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            found.append({ match.capturedStart(), match.capturedEnd(), unescaped(match.captured(1)) });
        }
        return found;
    }

    // The arguments of kyUiCopy("zh", "zh-Hant", "en") calls, each a literal
    // or literals joined with "+": the Chinese ones are shown as written,
    // the English one is translated.
    void addCopyCalls(const QString &source, const QList<Literal> &found, QSet<qsizetype> *consumed,
                      const QString &where)
    {
        static const QRegularExpression call(QStringLiteral("kyUiCopy\\(|uiCopy\\("));
        static const QRegularExpression joiner(QStringLiteral("^\\s*\\+\\s*$"));
        static const QRegularExpression comma(QStringLiteral("^\\s*,\\s*$"));
        for (auto it = call.globalMatch(source); it.hasNext();) {
            const qsizetype at = it.next().capturedEnd();
            qsizetype index = 0;
            while (index < found.size() && found.at(index).start < at)
                ++index;
            QStringList arguments;
            QList<qsizetype> used;
            qsizetype cursor = at;
            QString current;
            bool open = false;
            while (index < found.size()) {
                const QString between = source.mid(cursor, found.at(index).start - cursor);
                if (open && joiner.match(between).hasMatch()) {
                    current += found.at(index).text;
                } else {
                    const bool separated = arguments.isEmpty() && !open ? between.trimmed().isEmpty()
                                                                        : comma.match(between).hasMatch();
                    if (!separated)
                        break;
                    if (open)
                        arguments.append(current);
                    if (arguments.size() == 3)
                        break;
                    current = found.at(index).text;
                    open = true;
                }
                used.append(index);
                cursor = found.at(index).end;
                ++index;
            }
            if (open && arguments.size() < 3)
                arguments.append(current);
            if (arguments.size() != 3)
                continue;
            for (qsizetype i : used)
                consumed->insert(i);
            addEnglish(arguments.at(2), where);
        }
    }

    // Every Chinese literal of a file that is not a copy's Chinese form.
    void addFile(const QString &path, const QSet<QString> &pairedForms)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString source = QString::fromUtf8(file.readAll());
        const QString where = path.section(u'/', -1);
        const QList<Literal> found = literals(source);
        QSet<qsizetype> consumed;
        addCopyCalls(source, found, &consumed, where);
        // English written straight into the translation call.
        static const QRegularExpression englishCall(QStringLiteral("kyTr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
        for (auto it = englishCall.globalMatch(source); it.hasNext();) {
            const QString english = unescaped(it.next().captured(1));
            addEnglish(english, where);
            if (!hasHan(english))
                englishThroughTr.insert(english);
        }
        for (qsizetype i = 0; i < found.size(); ++i) {
            if (consumed.contains(i) || pairedForms.contains(found.at(i).text))
                continue;
            addChinese(found.at(i).text, where);
        }
    }

    // Walks a library value: strings of the "texts" kind are sources.
    static void strings(const QJSValue &value, const std::function<void(const QString &)> &take)
    {
        if (value.isString()) {
            take(value.toString());
            return;
        }
        if (value.isArray() || value.isObject()) {
            QJSValueIterator it(value);
            while (it.hasNext()) {
                it.next();
                strings(it.value(), take);
            }
        }
    }

    static std::unique_ptr<TextInventory> gather(TextLibraries &product, QString *error)
    {
        auto inventory = std::make_unique<TextInventory>();
        QSet<QString> paired;
        QQmlComponent component(qobject_cast<QQmlEngine *>(&product.engine()));
        // The libraries' text tables: what they hold and in which form.
        struct Table
        {
            const char *library;
            const char *name;
            enum Kind { Sources, English, EnglishThroughTr, Triples, LanguageRows, ChineseNames } kind;
        };
        static const Table tables[] = {
            { "KyAccountRules", "texts", Table::Sources },    { "KyBackend", "texts", Table::Sources },
            { "KyBackend", "copies", Table::Triples },        { "KyConnectRules", "texts", Table::Sources },
            { "KyLocationRules", "texts", Table::Sources },   { "KyLocationRules", "english", Table::English },
            { "KyLocationRules", "statusWords", Table::Triples },
            { "KyPlanRules", "texts", Table::Sources },       { "KyPlanRules", "english", Table::EnglishThroughTr },
            { "KyReceiptRules", "texts", Table::Sources },    { "KySwitchRules", "texts", Table::Sources },
            { "KyUsageRules", "stateTexts", Table::Sources }, { "KyInformation", "copies", Table::LanguageRows },
            { "KyInformation", "labels", Table::LanguageRows },
            { "KyPrivacyAnchors", "contactLabels", Table::LanguageRows },
            { "KyPrivacyAnchors", "dataLabels", Table::LanguageRows },
            // The public pages' own documents come with their site folder
            // per language; their Chinese forms are not surface sources.
            { "KyInformation", "texts", Table::ChineseNames },
        };
        for (const Table &table : tables) {
            const QString where = QString::fromLatin1(table.library) + u'.' + QString::fromLatin1(table.name);
            component.setData(QStringLiteral("import QtQml\nimport \"qrc:/ui/qml/lib/%1.js\" as Library\n"
                                             "QtObject { property var table: Library.%2 }")
                                  .arg(QString::fromLatin1(table.library), QString::fromLatin1(table.name))
                                  .toUtf8(),
                              QUrl(QStringLiteral("qrc:/ui/qml/inventory.qml")));
            std::unique_ptr<QObject> root(component.create());
            if (!root) {
                *error = where + u' ' + component.errorString();
                return nullptr;
            }
            const QJSValue value = root->property("table").value<QJSValue>();
            switch (table.kind) {
            case Table::Sources:
                // A rules table words in both source forms: Chinese, or
                // English the window keeps (shown through kyTr all the same).
                strings(value, [&](const QString &text) {
                    paired.insert(text);
                    if (hasHan(text)) {
                        inventory->addChinese(text, where);
                    } else {
                        inventory->addEnglish(text, where);
                        if (!text.trimmed().isEmpty())
                            inventory->englishThroughTr.insert(text);
                    }
                });
                break;
            case Table::English:
                strings(value, [&](const QString &text) { inventory->addEnglish(text, where); });
                break;
            case Table::EnglishThroughTr:
                strings(value, [&](const QString &text) {
                    inventory->addEnglish(text, where);
                    inventory->englishThroughTr.insert(text);
                });
                break;
            case Table::Triples: {
                QJSValueIterator it(value);
                while (it.hasNext()) {
                    it.next();
                    paired.insert(it.value().property(0).toString());
                    paired.insert(it.value().property(1).toString());
                    inventory->addEnglish(it.value().property(2).toString(), where + u'.' + it.name());
                }
                break;
            }
            case Table::LanguageRows: {
                const bool single = value.hasOwnProperty(QStringLiteral("en"));
                auto addRow = [&](const QString &name, const QJSValue &row) {
                    strings(row, [&](const QString &text) { paired.insert(text); });
                    inventory->languageRows.insert(name, row);
                };
                if (single) {
                    addRow(where, value);
                } else {
                    QJSValueIterator it(value);
                    while (it.hasNext()) {
                        it.next();
                        addRow(where + u'.' + it.name(), it.value());
                    }
                }
                break;
            }
            case Table::ChineseNames:
                strings(value, [&](const QString &text) { paired.insert(text); });
                break;
            }
        }
        // The bridge's keys are sources whatever shows them.
        QJSValueIterator bridge(product.member(QStringLiteral("Data"), QStringLiteral("bridge")));
        while (bridge.hasNext()) {
            bridge.next();
            inventory->addChinese(bridge.name(), QStringLiteral("bridge"));
        }
        // The pages and the libraries: Chinese written anywhere else.
        QDirIterator files(sourceFilePath(QStringLiteral("client/ui/qml")), { QStringLiteral("*.qml"), QStringLiteral("*.js") },
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The legacy page stack is never shown on the surface.
            if (path.contains(QLatin1String("/Pages2/")) || path.contains(QLatin1String("/Controls2/")))
                continue;
            inventory->addFile(path, paired);
        }
        return inventory;
    }
};
