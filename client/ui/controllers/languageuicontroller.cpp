#include "client/ui/controllers/languageuicontroller.h"


namespace corvel {

namespace {
// The product web site, ending in "/"; its host is a setting of the build.
const QString kWebsiteOrigin = QStringLiteral("https://" KY_WEBSITE_HOST "/");
} // namespace

LanguageUiController::LanguageUiController(SettingsController *settingsController, LanguageModel *languageModel,
                                           QObject *parent)
    : QObject(parent), m_settingsController(settingsController), m_languageModel(languageModel)
{
}

QString LanguageUiController::getCurrentSiteUrl(const QString &path) const
{
    qsizetype slashes = 0;
    while (slashes < path.size() && path.at(slashes) == QLatin1Char('/'))
        ++slashes;
    return kWebsiteOrigin + path.mid(slashes);
}

void LanguageUiController::onAppLanguageChanged(const QLocale &locale)
{
    emit updateTranslations(locale);
}

} // namespace corvel
