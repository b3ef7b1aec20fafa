#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace corvel {

// The window's translation: one "corvelvpn_<locale>.qm" file of a folder,
// installed into the application for the chosen language. English is the
// language of the texts themselves and has no file.
class LocaleTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit LocaleTranslator(const QString &directory, QObject *parent = nullptr);
    ~LocaleTranslator() override;

    // The file for the locale among the listed ones: the locale's own file,
    // else the first listed file of its language, else the locale's own
    // name (which then does not load).
    static QString fileFor(const QLocale &locale, const QString &directory, const QStringList &listedFiles);

    // Removes what was installed, then installs the locale's file when it
    // loads; false when the texts stay untranslated.
    bool installFor(const QLocale &locale);
    // The file installed last; empty when none is.
    QString installedFile() const { return m_installedFile; }

private:
    QStringList listedFiles() const;
    void uninstall();

    QString m_directory;
    QString m_installedFile;
};

} // namespace corvel
