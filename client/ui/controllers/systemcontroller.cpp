/*
 * Turns the window's asynchronous file dialog into a call that returns a path, and moves whole
 * files between disk and memory. The dialog is found by object name under the root given to
 * setQmlRoot, filled through its properties, opened, and awaited until fileDialogClosed arrives.
 * The static file functions use none of that state. The text versions only convert to or from
 * UTF-8 around the byte versions, which do the disk work and decide success.
 */
#include "client/ui/controllers/systemcontroller.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>

namespace corvel {

QString SystemController::getFileName(const QString &acceptLabel, const QString &nameFilter,
                                      const QString &selectedFile, bool isSaveMode, const QString &defaultSuffix)
{
    // The window makes its dialogs after its first frame, or now when asked.
    if (m_qmlRoot && m_qmlRoot->metaObject()->indexOfMethod("kyEnsurePopups()") >= 0)
        QMetaObject::invokeMethod(m_qmlRoot, "kyEnsurePopups");
    const QPointer<QObject> dialog = m_qmlRoot ? m_qmlRoot->findChild<QObject *>(QStringLiteral("mainFileDialog")) : nullptr;
    if (!dialog)
        return {};

    dialog->setProperty("acceptLabel", acceptLabel);
    dialog->setProperty("nameFilters", QStringList{ nameFilter });
    dialog->setProperty("defaultSuffix", defaultSuffix);
    dialog->setProperty("isSaveMode", isSaveMode);
    if (!selectedFile.isEmpty())
        dialog->setProperty("selectedFile", QUrl(selectedFile));

    // Stays false when the loop ends because the dialog was destroyed, so that ending counts as a
    // rejection.
    bool accepted = false;
    QEventLoop loop;
    // The loop is the context object, so the connection cannot outlive the two locals that the
    // lambda captures by reference.
    const QMetaObject::Connection closed = connect(this, &SystemController::fileDialogClosed, &loop,
                                                   [&accepted, &loop](bool isAccepted) {
                                                       accepted = isAccepted;
                                                       loop.quit();
                                                   });
    // The dialog may go with the window while it is open.
    connect(dialog.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(dialog.data(), "open");
    loop.exec();
    disconnect(closed);

    // The pointer is tested again because the nested loop may have run the dialog's destruction;
    // reading the property below needs a live object.
    if (!accepted || !dialog)
        return {};
    return QUrl(dialog->property("selectedFile").toString()).toLocalFile();
}

QString SystemController::getFileName(const QString &acceptLabel, const QString &nameFilter,
                                      const QString &selectedFile, bool isSaveMode)
{
    return getFileName(acceptLabel, nameFilter, selectedFile, isSaveMode, QString());
}

bool SystemController::saveFile(const QString &fileName, const QByteArray &data, FileAccess access)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "SystemController::saveFile: cannot open" << fileName;
        return false;
    }
    // Narrowed before the first byte: the temporary file takes the place of
    // the target, permissions included. A file that cannot be narrowed is
    // not written at all.
    if (access == FileAccess::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning() << "SystemController::saveFile: cannot make the file private" << fileName;
        file.cancelWriting();
        return false;
    }
    // A short write skips the commit, so the target keeps its old content.
    if (file.write(data) != data.size() || !file.commit()) {
        qWarning() << "SystemController::saveFile: write failed" << fileName;
        file.cancelWriting();
        return false;
    }
    // Opening the folder is a courtesy: its result is not checked, because the data is already in
    // place.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absolutePath()));
    return true;
}

bool SystemController::saveTextFile(const QString &fileName, const QString &text)
{
    return saveFile(fileName, text.toUtf8());
}

bool SystemController::readFile(const QString &fileName, QByteArray &data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

bool SystemController::readTextFile(const QString &fileName, QString &text)
{
    QByteArray data;
    if (!readFile(fileName, data))
        return false;
    // Bytes that are not valid UTF-8 become replacement characters instead of a failure; only a
    // file that cannot be opened leaves the text untouched.
    text = QString::fromUtf8(data);
    return true;
}

} // namespace corvel
