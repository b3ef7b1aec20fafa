/*
 * Checks that the resources built into the program are present and usable: images, flags, fonts,
 * translations and the main window's QML. Most tests list a resource root with filesUnder and
 * decode or register what they find, while fixed lists name files that must exist. The tests share
 * no state and can run in any order.
 */
#include <QTest>

#include <QDirIterator>
#include <QFontDatabase>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTranslator>

#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "resources/resourceroots.h"

using namespace corvel;

namespace {

// Collects full paths, subdirectories included. A root that doesn't exist gives an empty list
// rather than an error, so callers check the count before looping; otherwise a lost resource would
// pass unnoticed.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void imagesAreReadable_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &name : { "app/icon.svg", "app/icon.png", "tray/active.png", "tray/connecting.png",
                                     "tray/default.png", "tray/error.png", "controls/arrow-right.svg",
                                     "controls/settings.svg", "update/available.svg" })
            QTest::newRow(name.toLatin1()) << resource_roots::images + "/" + name;
    }
    void imagesAreReadable()
    {
        QFETCH(QString, path);
        QImageReader reader(path);
        // canRead only looks at whether the format is recognised; the read below decodes the
        // pixels and catches damaged content.
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QVERIFY(!reader.read().isNull());
    }

    void everyImageDecodes()
    {
        const QStringList images = filesUnder(resource_roots::images);
        QVERIFY(images.size() >= 20);
        for (const QString &path : images)
            QVERIFY2(!QImageReader(path).read().isNull(), qPrintable(path));
    }

    void countryFlags()
    {
        const QStringList flags = filesUnder(resource_roots::countryFlags);
        QVERIFY2(flags.size() >= 240, qPrintable(QString::number(flags.size())));
        for (const QString &code : { "us", "de", "ru", "cn", "ir", "ua", "gb", "fr", "kr", "mm", "pk" })
            QVERIFY(flags.contains(QStringLiteral(":/countriesFlags/%1.png").arg(code)));
        for (const QString &path : flags) {
            // The limit is a maximum, so a 16 by 11 flag passes and a 17 by 12 one fails.
            const QImage flag = QImageReader(path).read();
            QVERIFY2(!flag.isNull() && flag.width() <= 16 && flag.height() <= 12, qPrintable(path));
        }
    }

    void fontRegisters()
    {
        const QStringList fonts = filesUnder(resource_roots::fonts);
        QVERIFY(!fonts.isEmpty());
        for (const QString &path : fonts) {
            const int id = QFontDatabase::addApplicationFont(path);
            // addApplicationFont returns -1 when it can't load a font.
            QVERIFY2(id >= 0, qPrintable(path));
            QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
        }
    }

    void translationsForEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : { "ar_EG", "de_DE", "es_ES", "fa_IR", "fr_FR", "hi_IN", "id_ID", "ja_JP", "ko_KR",
                                    "pt_BR", "ru_RU", "th_TH", "tr_TR", "uk_UA", "ur_PK", "vi_VN", "zh_CN", "zh_TW" })
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }
    void translationsForEveryLocale()
    {
        QFETCH(QString, locale);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("corvelvpn_") + locale, resource_roots::translations));
        // load alone isn't enough: when the exact name is missing, QTranslator tries shorter ones,
        // such as corvelvpn_pt for corvelvpn_pt_BR. Comparing the language stored in the loaded
        // file exposes such a fallback.
        QCOMPARE(translator.language(), locale);
    }

    void mainWindowCompiles()
    {
        QVERIFY(QFile::exists(resource_roots::qml + "/main2.qml"));
        // The window imports the program's own QML modules; the program registers them before loading it.
        ContainerProps containerProps;
        // Declared before the engine, both objects are destroyed after it, so they outlive any use
        // the engine makes of them.
        ProtocolProps protocolProps;
        registerWindowTypes(&containerProps, &protocolProps);
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl("qrc:/ui/qml/main2.qml"));
        // The component is compiled but never created, so this covers syntax, imports and types,
        // not how the window behaves when run.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }
};

// Fonts need a GUI application object, so the guiless main wouldn't do here.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
