#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace corvel {

// The bridge to the window's native file dialog, and the file functions the
// other controllers use to read and save the user's files.
class SystemController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the window's "mainFileDialog" for a file; blocks in a nested event
    // loop until the dialog closes, so timers and handlers keep running.
    // The chosen local path, or "" when rejected or when there is no dialog.
    Q_INVOKABLE QString getFileName(const QString &acceptLabel, const QString &nameFilter,
                                    const QString &selectedFile, bool isSaveMode, const QString &defaultSuffix);
    Q_INVOKABLE QString getFileName(const QString &acceptLabel, const QString &nameFilter,
                                    const QString &selectedFile = QString(), bool isSaveMode = false);

    Q_INVOKABLE void setQmlRoot(QObject *qmlRoot) { m_qmlRoot = qmlRoot; }
    QObject *qmlRoot() const { return m_qmlRoot; }

    Q_INVOKABLE bool isAuthenticated() const { return true; }
    Q_INVOKABLE void sendTouch(float x, float y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }

    // Who may read a saved file: as the user's other files, or the user alone
    // (files holding passwords and keys).
    enum class FileAccess { UserDefault, OwnerOnly };

    // Replaces the file only once every byte is written, so a failed save
    // keeps what the user had; then shows the folder that holds it.
    static bool saveFile(const QString &fileName, const QByteArray &data,
                         FileAccess access = FileAccess::UserDefault);
    static bool saveTextFile(const QString &fileName, const QString &text);
    // False when the file cannot be opened.
    static bool readFile(const QString &fileName, QByteArray &data);
    static bool readTextFile(const QString &fileName, QString &text);

signals:
    // The window's dialog reports how it closed.
    void fileDialogClosed(bool isAccepted);

private:
    QPointer<QObject> m_qmlRoot;
};

} // namespace corvel
