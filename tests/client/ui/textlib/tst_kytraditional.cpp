/*
 * Checks the script function KyText.traditional, first on hand-picked strings and odd arguments,
 * then on the product's own Chinese texts against the output of the external opencc program.
 * initTestCase loads the libraries into m_libraries, and the later slots go through it. The
 * comparison with opencc works by position: texts go in one per line and answers are matched by
 * line index, then unit by unit, so a text must stay on one line and keep its length.
 */
#include <QTest>

#include <QJSValueIterator>
#include <QProcess>
#include <QStandardPaths>

#include "tests/support/fixtureunavailable.h"
#include "textlibraries.h"
#include "tests/support/process/testprocess.h"

namespace {

// Walks nested tables depth first and collects the strings stored under a "zh" key. A "zh" entry
// that holds an object is descended into like any other, and other values are skipped.
QStringList chineseFormsIn(const QJSValue &table)
{
    QStringList texts;
    QJSValueIterator it(table);
    while (it.hasNext()) {
        it.next();
        if (it.name() == QLatin1String("zh") && it.value().isString())
            texts << it.value().toString();
        else if (it.value().isObject())
            texts << chineseFormsIn(it.value());
    }
    return texts;
}

// Product terms, keyed by the source text they replace. A file that cannot be opened or parsed
// gives an empty object, which catalogueMatchesOpenCC() turns into a failure.
QJsonObject termOverrides()
{
    QFile file(sourceFilePath("resources/locales/traditional-terms.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// Traditional Chinese of the product's texts: the same as OpenCC's s2t
// conversion, except where the product chose its own term.
class TestKyTraditional : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextLibraries> m_libraries;

    QString traditional(const QString &text) const
    {
        return m_libraries->call("KyText.traditional", { text }).toString();
    }

private slots:
    void initTestCase()
    {
        m_libraries = TextLibraries::product();
        QVERIFY2(m_libraries->loaded(), qPrintable(m_libraries->errors()));
    }

    void rules_data()
    {
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("expected");
        QTest::newRow("characters") << "网络连接" << "網絡連接";
        QTest::newRow("product term over characters") << "账号设置" << "帳號設定";
        QTest::newRow("other scripts unchanged") << "VPN 2.0 – ок ✓" << "VPN 2.0 – ок ✓";
        // The four bytes are U+20000, which takes two QChars: the surrogate pair must pass through
        // whole and the character after it must still be converted.
        QTest::newRow("outside the unified range") << QString::fromUtf8("\xf0\xa0\x80\x80") + "后"
                                                   << QString::fromUtf8("\xf0\xa0\x80\x80") + "後";
        QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) + "设" << QString(QChar(0xd800)) + "設";
        QTest::newRow("empty") << "" << "";
    }

    void rules()
    {
        QFETCH(QString, simplified);
        QFETCH(QString, expected);
        QCOMPARE(traditional(simplified), expected);
    }

    // Undefined, null, a number and a plain object must each give a string; which string is not
    // checked.
    void nothingThrows()
    {
        for (const QJSValue &input : { QJSValue(), QJSValue(QJSValue::NullValue), QJSValue(12),
                                       m_libraries->engine().newObject() }) {
            const QJSValue answer = m_libraries->call("KyText.traditional", { input });
            QVERIFY(answer.isString());
        }
    }

    void catalogueMatchesOpenCC()
    {
        const QString opencc = QStandardPaths::findExecutable(QStringLiteral("opencc"));
        if (opencc.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("opencc is not installed (Debian package opencc)"));

        QStringList texts;
        // In this table the keys are the Chinese texts, so the names are collected and not the
        // values.
        QJSValueIterator bridge(m_libraries->member("Data", "bridge"));
        while (bridge.hasNext()) {
            bridge.next();
            texts << bridge.name();
        }
        texts << chineseFormsIn(m_libraries->member("Data", "fixed"))
              << chineseFormsIn(m_libraries->member("Data", "keyed"));
        // A line break inside a text would make two input lines and shift every later answer by
        // one. A space keeps the length the same.
        for (QString &text : texts)
            text.replace(u'\n', u' ');
        QVERIFY(texts.size() > 40);

        ky::test::TestProcess process;
        process.start(opencc, { "-c", "s2t.json" });
        QVERIFY(process.waitForStarted());
        process.write(texts.join(u'\n').toUtf8() + '\n');
        // End of input lets opencc finish; the wait below depends on it.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList reference = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        // The output's last line break leaves an empty extra element after the split, so the
        // reference may be longer than the list.
        QVERIFY(reference.size() >= texts.size());

        const QJsonObject overrides = termOverrides();
        QVERIFY(!overrides.isEmpty());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString &source = texts.at(i);
            const QString ours = traditional(source);
            const QString &theirs = reference.at(i);
            // Equal lengths are needed before the loop below may use one index for all three
            // strings.
            QCOMPARE(ours.size(), source.size());
            QCOMPARE(theirs.size(), source.size());
            // Where the product chose its own term, its term is the answer.
            QList<bool> overridden(source.size(), false);
            for (auto it = overrides.begin(); it != overrides.end(); ++it) {
                // The search resumes one unit further on, so overlapping finds are marked too: a
                // key "AA" in "AAA" is found at 0 and 1 and marks 0 to 2.
                for (qsizetype at = source.indexOf(it.key()); at >= 0; at = source.indexOf(it.key(), at + 1)) {
                    for (qsizetype k = 0; k < it.key().size(); ++k)
                        overridden[at + k] = true;
                }
            }
            for (qsizetype k = 0; k < source.size(); ++k) {
                if (!overridden.at(k))
                    QVERIFY2(ours.at(k) == theirs.at(k),
                             qPrintable(QStringLiteral("%1: ours %2, OpenCC %3").arg(source, ours, theirs)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestKyTraditional)
#include "tst_kytraditional.moc"
