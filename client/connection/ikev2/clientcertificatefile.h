#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// The client's certificate with its private key, on disk only for as long as
// the service needs to import it: readable by its owner alone, and removed
// by remove() or at the latest with this object.
class ClientCertificateFile
{
public:
    ClientCertificateFile() = default;
    ~ClientCertificateFile();
    ClientCertificateFile(const ClientCertificateFile &) = delete;
    ClientCertificateFile &operator=(const ClientCertificateFile &) = delete;

    // A new file in the folder holding exactly the bytes; an earlier one is
    // removed first. False, with no file left, when any step fails.
    bool write(const QString &folder, const QByteArray &contents);
    void remove();
    // Empty when there is no file.
    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace corvel
