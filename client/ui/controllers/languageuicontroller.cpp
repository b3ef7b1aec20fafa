/*
 * Connects the pages' language choice to the settings and to the translations. Languages pass
 * between Qt's values and the application's own list through LanguageSettings. A choice made with
 * changeLanguage goes to the settings controller, whereas kyFollowWindowLanguage emits
 * updateTranslations directly and stores nothing. Web addresses are all built on siteOrigin().
 */
#include "client/ui/controllers/languageuicontroller.h"

#include <QRegularExpression>

#include "client/account/origins/backendorigins.h"
#include "client/ui/controllers/settingscontroller.h"

namespace corvel {

LanguageUiController::LanguageUiController(SettingsController *settingsController, LanguageModel *languageModel,
                                           QObject *parent)
    : QObject(parent), m_settingsController(settingsController), m_languageModel(languageModel)
{
}

QString LanguageUiController::siteOrigin()
{
    return BackendOrigins::originText(BackendOrigins::current().website) + u'/';
}

LanguageSettings::AvailableLanguageEnum LanguageUiController::storedLanguage() const
{
    return LanguageSettings::fromQtLanguage(m_settingsController->getAppLanguage().language());
}

int LanguageUiController::getCurrentLanguageIndex() const { return storedLanguage(); }

// No listed script needs taller lines than the pages' fixed heights.
int LanguageUiController::getLineHeightAppend() const
{
    return 0;
}

QString LanguageUiController::getCurrentLanguageName() const { return LanguageSettings::nativeName(storedLanguage()); }

QString LanguageUiController::getCurrentSiteUrl(const QString &path) const
{
    // siteOrigin() already ends in "/", so leading ones are dropped to avoid doubling it:
    // "//support/a" has two and yields "support/a". A path of slashes alone gives just the origin.
    qsizetype slashes = 0;
    while (slashes < path.size() && path.at(slashes) == QLatin1Char('/'))
        ++slashes;
    return siteOrigin() + path.mid(slashes);
}

QString LanguageUiController::getCurrentDocsUrl(const QString &path) const
{
    Q_UNUSED(path);
    return getCurrentSiteUrl(QStringLiteral("support/"));
}

LanguageSettings::AvailableLanguageEnum LanguageUiController::getSystemLanguageEnum() const
{
    return LanguageSettings::fromQtLanguage(QLocale::system().language());
}

void LanguageUiController::changeLanguage(LanguageSettings::AvailableLanguageEnum language)
{
    // Only the language is chosen; script and territory are left to Qt. updateTranslations is not
    // emitted here but in onAppLanguageChanged.
    m_settingsController->changeAppLanguage(
        QLocale(LanguageSettings::toQtLanguage(language), QLocale::AnyScript, QLocale::AnyTerritory));
}

QLocale LanguageUiController::windowLanguageLocale(const QString &code)
{
    // Both Chinese codes are spelled out because the language alone does not tell the scripts
    // apart, and "zh-Hant" would fail the two-letter pattern below.
    if (code == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (code == QLatin1String("zh-Hant"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    static const QRegularExpression plainCode(QStringLiteral("^[a-z]{2}$"));
    // "de" passes the pattern and is looked up; "DE" or "pt-BR" does not and becomes a null name,
    // for which Qt gives the C locale. Two letters that name no language end there too, and the
    // next line turns C into US English.
    const QLocale locale(plainCode.match(code).hasMatch() ? code : QString());
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

void LanguageUiController::kyFollowWindowLanguage(const QString &code)
{
    emit updateTranslations(windowLanguageLocale(code));
}

void LanguageUiController::onAppLanguageChanged(const QLocale &locale) { emit updateTranslations(locale); }

} // namespace corvel
