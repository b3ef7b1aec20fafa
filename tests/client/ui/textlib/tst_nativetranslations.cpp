#include <QTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "resources/resourceroots.h"
#include "tests/support/buildpath.h"
#include "tests/support/sourcepath.h"

namespace {

// Locales whose translation is still being written, each named here so the
// gap stays visible; remove one as soon as it is whole.
const QStringList incompleteLocales = {};

// Native texts that read the same in every language: names and marks, and
// the error code prefix the window recognises in an error text.
const QSet<QString> sameEverywhere = { "IPsec", "CorvelDNS", "MTProxy (Telegram)", "Telemt (Telegram)",
                                       "TProxy (Telegram WEB)", "%1: %2.", "ErrorCode: %1. " };

// Words a language writes as English does.
const QHash<QString, QSet<QString>> sameInLocale = { { "de_DE", { "Server" } },
                                                     { "id_ID", { "Server" } },
                                                     { "es_ES", { "Error" } },
                                                     { "fr_FR", { " (version 3.1)", " (version 2)", " (version 1.5)" } } };

struct Message
{
    QString context;
    QString source;
};

// The native texts as lupdate finds them in the sources.
QList<Message> extractedMessages(QString *error)
{
    QTemporaryDir folder;
    const QString ts = folder.filePath(QStringLiteral("extracted.ts"));
    QProcess lupdate;
    lupdate.setWorkingDirectory(sourceFilePath(QString()));
    lupdate.start(ky::test::buildPath("KY_LUPDATE"), { "-silent", "-locations", "none", "-no-obsolete", "-extensions", "cpp,h",
                                                "client", "common", "-ts", ts });
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAllStandardError());
        return {};
    }
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lupdate wrote nothing");
        return {};
    }
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.append({ context, xml.readElementText() });
    }
    return messages;
}

} // namespace

// Every native text (tray, notices, error texts made in C++) has a finished
// translation in every compiled-in translation file, as the program loads it
// from its resources.
class TestNativeTranslations : public QObject
{
    Q_OBJECT

    QList<Message> m_messages;

private slots:
    void initTestCase()
    {
        QString error;
        m_messages = extractedMessages(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The tray's menu and balloons are among them.
        auto has = [this](const char *context, const char *source) {
            return std::any_of(m_messages.cbegin(), m_messages.cend(), [&](const Message &message) {
                return message.context == QLatin1String(context) && message.source == QLatin1String(source);
            });
        };
        QVERIFY(has("SystemTrayNotificationHandler", "Visit Website"));
        QVERIFY(has("NotificationHandler", "VPN Connected"));
        QVERIFY(m_messages.size() > 200);
    }

    void everyTextInEveryLocale_data()
    {
        QTest::addColumn<QString>("file");
        QDirIterator files(corvel::resource_roots::translations, { QStringLiteral("corvelvpn_*.qm") }, QDir::Files);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::newRow(qPrintable(QFileInfo(path).completeBaseName())) << path;
            ++count;
        }
        QVERIFY(count >= 18);
    }

    void everyTextInEveryLocale()
    {
        QFETCH(QString, file);
        QTranslator translator;
        QVERIFY(translator.load(file));
        QStringList missing;
        for (const Message &message : std::as_const(m_messages)) {
            const QString text = translator.translate(qPrintable(message.context), qPrintable(message.source));
            const bool same = text == message.source && !sameEverywhere.contains(message.source)
                              && !sameInLocale.value(translator.language()).contains(message.source);
            if (text.isEmpty() || same)
                missing << message.context + u'/' + message.source;
        }
        const QString locale = translator.language();
        if (incompleteLocales.contains(locale))
            QEXPECT_FAIL("", qPrintable(locale + QStringLiteral(" is still being translated")), Abort);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1: %2 of %3 texts untranslated, first: %4")
                                                   .arg(locale)
                                                   .arg(missing.size())
                                                   .arg(m_messages.size())
                                                   .arg(missing.mid(0, 8).join(QStringLiteral("; ")))));
    }
};

QTEST_GUILESS_MAIN(TestNativeTranslations)
#include "tst_nativetranslations.moc"
