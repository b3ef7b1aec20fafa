#include <QDir>
#include <QGlyphRun>
#include <QLocale>
#include <QQmlContext>
#include <QRawFont>
#include <QTextLayout>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

#include "client/account/origins/backendorigins.h"
#include "client/ui/controllers/localtimetext.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "shellmocks.h"
#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/client/ui/textlib/sametexts.h"
#include "tests/support/cldr/cldrnames.h"
#include "tests/support/sourcepath.h"

// What a page's texts are checked against, for QML ("PageOracle"): CLDR's
// place names through ICU, and the texts that read the same in a language
// by nature.
class PageOracle : public QObject
{
    Q_OBJECT
public:
    // A region's name in the language, English where CLDR has none.
    Q_INVOKABLE QString regionName(const QString &code, const QString &language) const
    {
        const QString name = cldr::regionName(code, language);
        return name.isEmpty() ? cldr::regionName(code, QStringLiteral("en")) : name;
    }

    // A time zone's city in the language.
    Q_INVOKABLE QString cityName(const QString &zone, const QString &language) const
    {
        return cldr::cityName(zone, language);
    }

    Q_INVOKABLE bool sameAllowed(const QString &english, const QString &language) const
    {
        return sametexts::allowed(english, language);
    }

    // Words that stand unchanged in the language: the product's, the
    // protocols' and the units' names, and the words it takes over.
    Q_INVOKABLE QStringList sameWords(const QString &language) const
    {
        return (sametexts::everywhere() + sametexts::inLanguage().value(language)).values();
    }

    Q_INVOKABLE bool japaneseAsSource(const QString &text) const
    {
        return sametexts::japaneseAsSource().contains(text);
    }

    // The digit zero the language writes numbers with, as CLDR has it.
    Q_INVOKABLE QString zeroDigit(const QString &language) const { return QLocale(language).zeroDigit(); }

    // The chevron ("‹" or "›") a text draws in a font: the glyph its line
    // lays out, after the bidirectional algorithm has mirrored it in a
    // right-to-left run, as a Text item lays it out. Empty without one.
    Q_INVOKABLE QString drawnChevron(const QString &text, const QFont &font) const
    {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(100000);
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (const QString chevron : { QStringLiteral("\u2039"), QStringLiteral("\u203A") }) {
                const QList<quint32> glyph = run.rawFont().glyphIndexesForString(chevron);
                if (!glyph.isEmpty() && glyph.first() != 0 && run.glyphIndexes().contains(glyph.first()))
                    return chevron;
            }
        }
        return QString();
    }
};

// The connection controller's local time text, for the stand-in of the
// controller ("LocalTime"): dates are drawn in the page's language.
class LocalTime : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString format(const QString &instant, const QString &language) const
    {
        return corvel::LocalTimeText::format(instant, language);
    }
};

// The window as the client loads it, over the shell's stand-ins of the
// controllers, with its account script talking to the backend stubs.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        corvel::registerWindowTypes(&m_containerProps, &m_protocolProps);
        const QString reason = m_stubs.start();
        if (!reason.isEmpty()) {
            qWarning("the backend stubs cannot start: %s", qPrintable(reason));
            return;
        }
        corvel::BackendOrigins origins = corvel::BackendOrigins::product();
        origins.api = QUrl(m_stubs.apiOrigin());
        origins.website = QUrl(m_stubs.websiteOrigin());
        corvel::BackendOrigins::replaceForRun(origins);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QString error;
        m_mocks = publishShellMocks(engine, {}, &error);
        if (!m_mocks)
            qFatal("%s", qPrintable(error));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("BackendStubs"), &m_stubs);
        context->setContextProperty(QStringLiteral("PageOracle"), &m_oracle);
        context->setContextProperty(QStringLiteral("LocalTime"), &m_localTime);
        // Screenshots for review go under screenshots/ in the build folder.
        const QString folder =
            QDir(qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath())).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        context->setContextProperty(QStringLiteral("ScreenshotFolder"), folder);
    }

private:
    corvel::ContainerProps m_containerProps;
    corvel::ProtocolProps m_protocolProps;
    BackendStubs m_stubs;
    PageOracle m_oracle;
    LocalTime m_localTime;
    std::unique_ptr<QObject> m_mocks;
};

int main(int argc, char **argv)
{
    Setup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/shell/languages")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "windowlanguages", sources.constData(), &setup);
}

#include "tst_windowlanguages.moc"
