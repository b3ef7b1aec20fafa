#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "tests/support/sourcepath.h"

namespace {

// A document's text, by its path from the source root.
using Documents = QMap<QString, QString>;
// The text of a test source file, by its name without suffix; empty when none.
using FileText = std::function<QString(const QString &baseName)>;

// A test's source: the file named as the test, or, for one entry of a test
// program run once per entry ("tst_labhold_openvpn"), the program's.
QString testSource(const QString &test, const FileText &fileText)
{
    for (QString name = test; name.contains(u'_'); name.truncate(name.lastIndexOf(u'_'))) {
        const QString text = fileText(name);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The prose of a Markdown text: fenced and indented code blocks hold
// templates ("tst_name"), not claims.
QString prose(const QString &markdown)
{
    QString kept;
    bool fenced = false;
    for (const QString &line : markdown.split(u'\n')) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.startsWith(QLatin1String("    ")) || line.startsWith(u'\t'))
            continue;
        kept += line + u'\n';
    }
    return kept;
}

// What the documents claim of the tests and is not so: a test that is not
// registered, or a test function ("`tst_x` `function`") its source does not
// have. One line a claim, in the documents' order.
// Whether the suite runs the test, or, for a test program run once per
// entry, one of its entries ("tst_labhold" for "tst_labhold_openvpn").
bool isRegistered(const QString &name, const QSet<QString> &registered)
{
    if (registered.contains(name))
        return true;
    const QString entry = name + u'_';
    return std::any_of(registered.cbegin(), registered.cend(),
                       [&entry](const QString &test) { return test.startsWith(entry); });
}

QStringList unfoundClaims(const Documents &documents, const QSet<QString> &registered, const FileText &fileText)
{
    static const QRegularExpression test(QStringLiteral("\\btst_[a-z0-9_]*[a-z0-9]\\b"));
    // A test in backticks and, right after it, the function it names.
    static const QRegularExpression function(
            QStringLiteral("`(tst_[a-z0-9_]+)` `((?!tst_)[A-Za-z_][A-Za-z0-9_]*)`"));
    QStringList unfound;
    for (auto document = documents.cbegin(); document != documents.cend(); ++document) {
        const QString text = prose(document.value());
        QSet<QString> said;
        for (QRegularExpressionMatchIterator it = test.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured();
            if (!isRegistered(name, registered) && !said.contains(name))
                unfound << QStringLiteral("%1: %2 is no test of the suite").arg(document.key(), name);
            said.insert(name);
        }
        for (QRegularExpressionMatchIterator it = function.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1);
            const QString slot = match.captured(2);
            if (!isRegistered(name, registered))
                continue;
            const QRegularExpression defined(QStringLiteral("\\b(?:test_)?%1\\s*\\(").arg(slot));
            if (!defined.match(testSource(name, fileText)).hasMatch())
                unfound << QStringLiteral("%1: %2 has no function %3").arg(document.key(), name, slot);
        }
    }
    return unfound;
}

// The tests CTest knows in this build folder.
QSet<QString> registeredTests(QString *error)
{
    QProcess ctest;
    ctest.setWorkingDirectory(qEnvironmentVariable("KY_BUILD_DIR"));
    ctest.start(QStringLiteral(KY_CTEST_COMMAND), { QStringLiteral("-N") });
    if (!ctest.waitForFinished(60000) || ctest.exitCode() != 0) {
        ctest.kill();
        *error = QString::fromUtf8(ctest.readAllStandardError());
        return {};
    }
    static const QRegularExpression line(QStringLiteral("^\\s*Test\\s+#\\d+: (\\S+)$"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> names;
    for (QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(ctest.readAllStandardOutput()));
         it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// The test sources under tests/.
FileText sourcesUnder(const QString &testsFolder)
{
    auto files = std::make_shared<QHash<QString, QString>>();
    QDirIterator it(testsFolder, { QStringLiteral("tst_*.cpp"), QStringLiteral("tst_*.qml") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files->insert(QFileInfo(path).completeBaseName(), path);
    }
    return [files](const QString &baseName) {
        QFile file(files->value(baseName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
}

} // namespace

class TestDocNames : public QObject
{
    Q_OBJECT

private slots:
    void projectDocumentsNameWhatExists();
    void unfoundClaims_data();
    void unfoundClaims();
};

// Every test README.md and docs/ name is one the suite runs, and every test
// function they name is in that test's source.
void TestDocNames::projectDocumentsNameWhatExists()
{
    Documents documents;
    const QDir root(sourceRoot());
    QStringList paths { QStringLiteral("README.md") };
    for (const QString &name : QDir(root.filePath(QStringLiteral("docs"))).entryList({ QStringLiteral("*.md") }))
        paths << QStringLiteral("docs/") + name;
    for (const QString &path : paths) {
        QFile file(root.filePath(path));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        documents.insert(path, QString::fromUtf8(file.readAll()));
    }
    QString error;
    const QSet<QString> registered = registeredTests(&error);
    QVERIFY2(!registered.isEmpty(), qPrintable(QStringLiteral("ctest -N listed no test: ") + error));
    const QStringList unfound = ::unfoundClaims(documents, registered, sourcesUnder(root.filePath(QStringLiteral("tests"))));
    QVERIFY2(unfound.isEmpty(), qPrintable(unfound.join(u'\n')));
}

void TestDocNames::unfoundClaims_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("unfound");

    QTest::newRow("a registered test and its function")
            << QStringLiteral("Shown by `tst_routes` `keepsTheTable`.\n") << QStringList();
    QTest::newRow("a test the suite does not run")
            << QStringLiteral("Shown by `tst_gone` and tst_routes.\n")
            << QStringList { QStringLiteral("doc.md: tst_gone is no test of the suite") };
    QTest::newRow("a function the test does not have")
            << QStringLiteral("Shown by `tst_routes` `judge`.\n")
            << QStringList { QStringLiteral("doc.md: tst_routes has no function judge") };
    QTest::newRow("a function only declared by a data function")
            << QStringLiteral("Shown by `tst_routes` `table`.\n")
            << QStringList { QStringLiteral("doc.md: tst_routes has no function table") };
    QTest::newRow("a Quick test's function")
            << QStringLiteral("`tst_window` `opensThePage` shows it.\n") << QStringList();
    QTest::newRow("an entry of a program run per entry")
            << QStringLiteral("`tst_labhold_openvpn` `openVpn` holds.\n") << QStringList();
    QTest::newRow("the program of tests run per entry")
            << QStringLiteral("`tst_labhold` drives the window.\n") << QStringList();
    QTest::newRow("a prefix of no test")
            << QStringLiteral("`tst_lab` drives the window.\n")
            << QStringList { QStringLiteral("doc.md: tst_lab is no test of the suite") };
    QTest::newRow("a template in a code block")
            << QStringLiteral("Add one:\n\n    ky_add_test(tst_name SOURCES tst_name.cpp)\n\n```\ntst_other\n```\n")
            << QStringList();
}

void TestDocNames::unfoundClaims()
{
    QFETCH(QString, document);
    QFETCH(QStringList, unfound);

    const QSet<QString> registered { QStringLiteral("tst_routes"), QStringLiteral("tst_window"),
                                     QStringLiteral("tst_labhold_openvpn") };
    const QHash<QString, QString> sources {
        { QStringLiteral("tst_routes"),
          QStringLiteral("void keepsTheTable();\nvoid table_data();\nvoid TestRoutes::keepsTheTable()\n{}\n") },
        { QStringLiteral("tst_window"), QStringLiteral("TestCase {\n    function test_opensThePage() {}\n}\n") },
        { QStringLiteral("tst_labhold"), QStringLiteral("void TestLabHold::openVpn()\n{}\n") },
    };
    const FileText fileText = [&sources](const QString &baseName) { return sources.value(baseName); };
    QCOMPARE(::unfoundClaims({ { QStringLiteral("doc.md"), document } }, registered, fileText), unfound);
}

QTEST_GUILESS_MAIN(TestDocNames)
#include "tst_docnames.moc"
