/*
 * Checks LanguageUiController against a real settings store: which language it reports, what a
 * choice stores and signals, and which web addresses it builds. The fixture rebuilds the store,
 * repositories and settings controller for each data row, and every test then makes its own
 * LanguageUiController on top of them. A choice travels through the settings controller to the
 * repository, whose change signal leads back to the controller's request for a new translation.
 * The test program sets its own locale before Qt starts, because one test depends on the system
 * language.
 */
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

#include "client/models/languagemodel.h"
#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

// The language as the legacy pages see it, read from the real settings store,
// and the product's web addresses.
class TestLanguageUiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    // Both repositories are built on the store that m_settings owns, and m_settingsController
    // holds raw pointers to both. Declaration order therefore runs from owner to user, so implicit
    // destruction would also take the users down first.
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<SettingsController> m_settingsController;
    // Unlike the pointers above, the model is not rebuilt by init(), so one instance serves all
    // rows.
    LanguageModel m_model;

    // The result keeps raw pointers into the fixture, so it must die before cleanup() runs. Each
    // test holds it in a local or a temporary, which guarantees that.
    std::unique_ptr<LanguageUiController> controller()
    {
        return std::make_unique<LanguageUiController>(m_settingsController.get(), &m_model);
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        m_settingsController = std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
    }

    void cleanup()
    {
        // Reverse order of init(): each object goes before the ones it points to. Resetting a
        // pointer that init() never filled does nothing.
        m_settingsController.reset();
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void storedLanguage_data()
    {
        QTest::addColumn<QLocale>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lineHeightAppend");

        // A stored locale outside the list is reported as entry 0, English, not as an error or a
        // negative index.
        QTest::newRow("German is not listed") << QLocale(QLocale::German, QLocale::Germany) << 0 << "English" << 0;
        QTest::newRow("Burmese is not listed") << QLocale(QLocale::Burmese) << 0 << "English" << 0;
        // Rows come from the list itself, so a language added there is tested without an edit
        // here. The list value serves as the expected index too.
        for (const int language : LanguageSettings::languages()) {
            const QLocale::Language qtLanguage = LanguageSettings::toQtLanguage(language);
            QTest::addRow("%s", qPrintable(QLocale::languageToString(qtLanguage)))
                << QLocale(qtLanguage) << language << LanguageSettings::nativeName(language) << 0;
        }
        // Script and territory do not matter for the legacy index: Chinese for Taiwan still lands
        // on entry 2 with the Simplified name.
        QTest::newRow("Traditional Chinese in Taiwan")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan) << 2
            << QString::fromUtf8("简体中文") << 0;
    }

    void storedLanguage()
    {
        QFETCH(QLocale, stored);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, lineHeightAppend);

        // Stored before the controller exists, so the getters are checked without any change
        // signal having reached it.
        m_appSettings->setAppLanguage(stored);
        const auto language = controller();
        QCOMPARE(language->getCurrentLanguageIndex(), index);
        QCOMPARE(language->getCurrentLanguageName(), name);
        QCOMPARE(language->getLineHeightAppend(), lineHeightAppend);
        // The same three values again through the meta-object, the route QML bindings take.
        QCOMPARE(language->property("currentLanguageIndex").toInt(), index);
        QCOMPARE(language->property("currentLanguageName").toString(), name);
        QCOMPARE(language->property("lineHeightAppend").toInt(), lineHeightAppend);
    }

    // The new locale is stored; the properties announce their change only
    // when the translation is in place.
    void changeLanguageStoresTheLocale_data()
    {
        // A plain int, so that rows can carry numbers such as 42 that the list does not offer; the
        // test casts it to the enum.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QLocale::Language>("stored");
        QTest::newRow("Russian") << int(LanguageSettings::Russian) << QLocale::Russian;
        QTest::newRow("Urdu") << int(LanguageSettings::Urdu) << QLocale::Urdu;
        QTest::newRow("6, once Burmese") << 6 << QLocale::English;
        QTest::newRow("French") << int(LanguageSettings::French) << QLocale::French;
        QTest::newRow("outside the list") << 42 << QLocale::English;
    }

    void changeLanguageStoresTheLocale()
    {
        QFETCH(int, chosen);
        QFETCH(QLocale::Language, stored);

        // Korean is not the expected result of any row, so a changeLanguage() that did nothing
        // would fail even where English is expected.
        m_appSettings->setAppLanguage(QLocale(QLocale::Korean));
        const auto language = controller();
        QSignalSpy asked(language.get(), &LanguageUiController::updateTranslations);
        QSignalSpy updated(language.get(), &LanguageUiController::translationsUpdated);
        // The test makes this link itself. Without it, storing the locale would not reach
        // onAppLanguageChanged().
        connect(m_appSettings.get(), &SecureAppSettingsRepository::appLanguageChanged, language.get(),
                &LanguageUiController::onAppLanguageChanged);

        language->changeLanguage(LanguageSettings::AvailableLanguageEnum(chosen));
        QCOMPARE(m_appSettings->getAppLanguage().language(), stored);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).value<QLocale>().language(), stored);
        QCOMPARE(updated.count(), 0);

        // Emitted by hand, as if the translation had just been installed. For the choice 42 the
        // stored language is English, so the index must be English's, not 42.
        emit language->translationsUpdated();
        QCOMPARE(language->property("currentLanguageIndex").toInt(), int(LanguageSettings::fromQtLanguage(stored)));
    }

    // The language drawer passes the row's index as a number.
    void drawerChoiceFromQml()
    {
        m_appSettings->setAppLanguage(QLocale(QLocale::English));
        const auto language = controller();
        QQmlEngine engine;
        // The context does not take ownership. The engine is declared after the controller and so
        // is destroyed first, never holding a dead object.
        engine.rootContext()->setContextProperty("LanguageUiController", language.get());
        QQmlExpression choose(engine.rootContext(), nullptr, "LanguageUiController.changeLanguage(7)");
        choose.evaluate();
        // A failed evaluation does not throw; it only records the error, so it has to be asked
        // for.
        QVERIFY2(!choose.hasError(), qPrintable(choose.error().toString()));
        QCOMPARE(m_appSettings->getAppLanguage().language(), QLocale::Urdu);
        QQmlExpression index(engine.rootContext(), nullptr, "LanguageUiController.currentLanguageIndex");
        QCOMPARE(index.evaluate().toInt(), 7);
    }

    // main() gives the process a Ukrainian system locale.
    void systemLanguage()
    {
        // Checks the precondition first: if the locale set in main() did not take effect, the
        // failure shows here and not as a wrong enum value.
        QCOMPARE(QLocale::system().language(), QLocale::Ukrainian);
        QCOMPARE(controller()->getSystemLanguageEnum(), LanguageSettings::Ukrainian);
    }

    void siteAddresses_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        const QString origin = LanguageUiController::siteOrigin();
        // The origin already ends in a slash, so leading slashes of the path are dropped:
        // "//policy" adds just "policy".
        QTest::newRow("site, leading slashes") << "getCurrentSiteUrl" << "//policy" << origin + "policy";
        QTest::newRow("site, no slash") << "getCurrentSiteUrl" << "terms" << origin + "terms";
        QTest::newRow("site, origin alone") << "getCurrentSiteUrl" << QString() << origin;
        QTest::newRow("site, only slashes") << "getCurrentSiteUrl" << "///" << origin;
        // Docs and host addresses ignore the path, and both lead to "support/".
        QTest::newRow("docs, any path") << "getCurrentDocsUrl" << "/guide/install" << origin + "support/";
        QTest::newRow("docs, none") << "getCurrentDocsUrl" << QString() << origin + "support/";
        QTest::newRow("host, any path") << "getCurrentHostUrl" << "api" << origin + "support/";
        QTest::newRow("host, none") << "getCurrentHostUrl" << QString() << origin + "support/";
    }

    void siteAddresses()
    {
        QFETCH(QString, function);
        QFETCH(QString, path);
        QFETCH(QString, expected);

        const auto language = controller();
        QString answer;
        const QByteArray name = function.toLatin1();
        // A null path stands for a call without an argument, which the meta-object resolves as a
        // separate signature. An empty but non-null string would take the other branch.
        if (path.isNull())
            QVERIFY(QMetaObject::invokeMethod(language.get(), name.constData(), Q_RETURN_ARG(QString, answer)));
        else
            QVERIFY(QMetaObject::invokeMethod(language.get(), name.constData(), Q_RETURN_ARG(QString, answer),
                                              Q_ARG(QString, path)));
        QCOMPARE(answer, expected);
    }

    // The build's default is a reserved example domain, never a real site.
    void originIsSecureAndEndsInASlash()
    {
        const QUrl origin(LanguageUiController::siteOrigin());
        QCOMPARE(origin.scheme(), QStringLiteral("https"));
        QCOMPARE(origin.path(), QStringLiteral("/"));
        QVERIFY(origin.host().endsWith(QStringLiteral(".example")));
    }

    // The window's language choice reaches the native translations: each
    // code becomes the locale whose translation file the translator loads,
    // without touching the stored language of the legacy pages.
    void followsWindowLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::newRow("Simplified Chinese") << "zh" << "zh_CN";
        QTest::newRow("Traditional Chinese") << "zh-Hant" << "zh_TW";
        QTest::newRow("German") << "de" << "de_DE";
        QTest::newRow("Persian") << "fa" << "fa_IR";
        QTest::newRow("Portuguese") << "pt" << "pt_BR";
        QTest::newRow("English") << "en" << "en_US";
        // The expected result is English although the process runs with a Ukrainian locale: the
        // word "system" is not looked up here but falls back like an unknown code.
        QTest::newRow("follow system is resolved first") << "system" << "en_US";
        QTest::newRow("not a language") << "../x" << "en_US";
    }

    void followsWindowLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        auto languages = controller();
        const QLocale stored = m_settingsController->getAppLanguage();
        QList<QLocale> emitted;
        connect(languages.get(), &LanguageUiController::updateTranslations, this,
                [&emitted](const QLocale &value) { emitted.append(value); });
        languages->kyFollowWindowLanguage(code);
        // Must come before first(), which needs a non-empty list; a failed comparison leaves the
        // function.
        QCOMPARE(emitted.size(), 1);
        QCOMPARE(emitted.first().name(), locale);
        QCOMPARE(m_settingsController->getAppLanguage(), stored);
    }
};

int main(int argc, char *argv[])
{
    // Read by Qt once, when the system locale is first asked for.
    qputenv("LC_ALL", "uk_UA.UTF-8");
    // Created only after the variable is set; a stock QTest main macro would build the application
    // first.
    QCoreApplication app(argc, argv);
    TestLanguageUiController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_languageuicontroller.moc"
