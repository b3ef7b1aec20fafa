/*
 * Chooses the translation file for a locale, loads it and installs it into the application.
 * installFor lists the folder, lets fileFor pick a path and tries that file, then the English one.
 * m_installedFile is set only while this translator is installed, and uninstall relies on it to
 * know whether there is anything to remove.
 */
#include "client/ui/localetranslator.h"

#include <QCoreApplication>
#include <QDir>

namespace corvel {

namespace {
const QString kFilePrefix = QStringLiteral("corvelvpn_");
const QString kFileSuffix = QStringLiteral(".qm");
} // namespace

LocaleTranslator::LocaleTranslator(const QString &directory, QObject *parent)
    : QTranslator(parent), m_directory(directory)
{
}

LocaleTranslator::~LocaleTranslator()
{
    uninstall();
}

QString LocaleTranslator::fileFor(const QLocale &locale, const QString &directory, const QStringList &listedFiles)
{
    const QString localeName = locale.name(); // "ru_RU"
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    const QString ownFile = QDir(directory).filePath(kFilePrefix + localeName + kFileSuffix);
    // Paths are compared as plain strings, so the listed ones must be built from the same folder
    // with QDir::filePath, as listedFiles does.
    if (listedFiles.contains(ownFile))
        return ownFile;
    // Another territory of the same language: the language part must end at
    // "_" or at the suffix, so "ur" never takes a file of "urk".
    for (const QString &file : listedFiles) {
        const QString name = QFileInfo(file).fileName();
        // For ru_UA, "corvelvpn_ru_RU.qm" passes the first test and "corvelvpn_ru.qm" the second.
        if (name.startsWith(kFilePrefix + language + QLatin1Char('_'))
            || name == kFilePrefix + language + kFileSuffix)
            return file;
    }
    return ownFile;
}

QStringList LocaleTranslator::listedFiles() const
{
    const QDir directory(m_directory);
    QStringList files;
    // Sorted by name, so that the pick among several territories of one language does not depend
    // on the order the file system gives.
    const QStringList names =
        directory.entryList({ kFilePrefix + QLatin1Char('*') + kFileSuffix }, QDir::Files, QDir::Name);
    for (const QString &name : names)
        files.append(directory.filePath(name));
    return files;
}

void LocaleTranslator::uninstall()
{
    if (!m_installedFile.isEmpty())
        QCoreApplication::removeTranslator(this);
    m_installedFile.clear();
}

bool LocaleTranslator::installFor(const QLocale &locale)
{
    // load replaces the contents of this same object, so it leaves the application first.
    uninstall();
    const QString file = fileFor(locale, m_directory, listedFiles());
    if (load(file)) {
        QCoreApplication::installTranslator(this);
        m_installedFile = file;
        return true;
    }
    const QString english = QDir(m_directory).filePath(kFilePrefix + QStringLiteral("en") + kFileSuffix);
    if (load(english)) {
        QCoreApplication::installTranslator(this);
        m_installedFile = english;
        return true;
    }
    return false;
}

} // namespace corvel
