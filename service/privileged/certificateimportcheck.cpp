#include "service/privileged/certificateimportcheck.h"

#include "service/privileged/pkcs12contents.h"

namespace corvel {

bool isImportableClientCertificate(const QByteArray &contents, const QString &password)
{
    if (contents.size() > maxCertificateFileSize)
        return false;
    const std::optional<Pkcs12Contents> opened = Pkcs12Contents::open(contents, password);
    // Every further certificate, a CA's or a second one, lands among the others.
    return opened && opened->otherCount() == 0 && opened->holdsClientCertificate();
}

} // namespace corvel
