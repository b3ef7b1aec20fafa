#include "client/connection/ikev2/clientcertificatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace corvel {

ClientCertificateFile::~ClientCertificateFile()
{
    remove();
}

bool ClientCertificateFile::write(const QString &folder, const QByteArray &contents)
{
    remove();
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("KestrelYard-XXXXXX.p12")));
    // Made owner-only already; said again so that no umask or platform
    // default can widen it.
    if (!file.open() || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(contents) != contents.size() || !file.flush())
        return false;
    file.setAutoRemove(false);
    m_path = file.fileName();
    return true;
}

void ClientCertificateFile::remove()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    m_path.clear();
}

} // namespace corvel
