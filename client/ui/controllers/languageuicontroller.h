#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include "client/models/languagesettings.h"

namespace corvel {

class LanguageModel;
class SettingsController;

// The application language as the legacy pages see it, and the product's web
// addresses. The language is read from the settings store on every call.
class LanguageUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguageName READ getCurrentLanguageName NOTIFY translationsUpdated)
    Q_PROPERTY(int currentLanguageIndex READ getCurrentLanguageIndex NOTIFY translationsUpdated)
    Q_PROPERTY(int lineHeightAppend READ getLineHeightAppend NOTIFY translationsUpdated)
public:
    LanguageUiController(SettingsController *settingsController, LanguageModel *languageModel,
                         QObject *parent = nullptr);

    // The site origin of the build, ending in "/".
    static QString siteOrigin();

    Q_INVOKABLE int getCurrentLanguageIndex() const;
    // What a script needs above the pages' fixed line heights.
    Q_INVOKABLE int getLineHeightAppend() const;
    Q_INVOKABLE QString getCurrentLanguageName() const;

    // The site origin followed by the path without its leading "/" characters.
    Q_INVOKABLE QString getCurrentSiteUrl(const QString &path) const;
    Q_INVOKABLE QString getCurrentSiteUrl() const { return siteOrigin(); }
    // Help lives on one page whatever the caller asks for.
    Q_INVOKABLE QString getCurrentDocsUrl(const QString &path) const;
    Q_INVOKABLE QString getCurrentDocsUrl() const { return getCurrentDocsUrl(QString()); }
    Q_INVOKABLE QString getCurrentHostUrl(const QString &path) const { return getCurrentDocsUrl(path); }
    Q_INVOKABLE QString getCurrentHostUrl() const { return getCurrentDocsUrl(QString()); }

    Q_INVOKABLE corvel::LanguageSettings::AvailableLanguageEnum getSystemLanguageEnum() const;

    // The language the window shows (a code of its language list) for the
    // texts made in C++ as well, the tray's among them: one choice in the
    // window changes every text the user sees.
    Q_INVOKABLE void kyFollowWindowLanguage(const QString &code);
    // The locale of the native translations for a language code of the
    // window; English for a code it does not know.
    static QLocale windowLanguageLocale(const QString &code);

public slots:
    void changeLanguage(corvel::LanguageSettings::AvailableLanguageEnum language);
    void onAppLanguageChanged(const QLocale &locale);

signals:
    void updateTranslations(QLocale locale);
    void translationsUpdated();

private:
    LanguageSettings::AvailableLanguageEnum storedLanguage() const;

    SettingsController *m_settingsController;
    LanguageModel *m_languageModel;
};

} // namespace corvel
