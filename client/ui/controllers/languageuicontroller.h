#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

namespace corvel {

class LanguageModel;
class SettingsController;

// The window's language: asks for a translation when the stored language
// changes and gives the web site's address.
class LanguageUiController : public QObject
{
    Q_OBJECT
public:
    LanguageUiController(SettingsController *settingsController, LanguageModel *languageModel,
                         QObject *parent = nullptr);

    // The web site's origin followed by the path without its leading "/".
    Q_INVOKABLE QString getCurrentSiteUrl(const QString &path) const;
    Q_INVOKABLE QString getCurrentSiteUrl() const { return getCurrentSiteUrl(QString()); }

public slots:
    void onAppLanguageChanged(const QLocale &locale);

signals:
    void updateTranslations(QLocale locale);
    void translationsUpdated();

private:
    SettingsController *m_settingsController;
    LanguageModel *m_languageModel;
};

} // namespace corvel
