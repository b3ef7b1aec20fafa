#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Points every QSettings of the user scope at a fresh temporary folder for the
// life of the object, so tests never touch the real user's settings.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
