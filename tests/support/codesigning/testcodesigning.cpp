/*
 * Builds certificate authorities in a temporary folder by running openssl, and signs files with
 * the certificates they issue. create must come first, since the later calls read the
 * configuration, keys and database it writes. issueSigner leaves a key and a certificate named
 * after the signer's id, and sign and revoke find them again by that id. The steps pass back an
 * error text, empty on success, and stop at the first failure.
 */
#include "tests/support/codesigning/testcodesigning.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>

#include "platform/codesigning/appendedsignatureblock.h"
#include "tests/support/https/opensslcommand.h"
#include "tests/support/process/testprocess.h"

namespace {

// A new P-256 key for each request; -nodes leaves it unencrypted, so openssl asks for no
// passphrase.
const QStringList kEcKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The default mode replaces the contents; sign passes Append to keep the bytes it has just signed.
// A short write counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// The value of the last OCTET STRING of a DER structure: in a CMS
// SignedData with one signer and no unsigned attributes, the signature.
QByteArray lastOctetString(const QString &derFile, QString *error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ky::test::TestProcess process;
    process.start(openssl, { "asn1parse", "-inform", "DER", "-in", derFile });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QStringLiteral("openssl asn1parse failed");
        return {};
    }
    // Matches a line such as "512:d=5  hl=2 l=  71 prim: OCTET STRING" and captures the element's
    // offset, its header length and its content length.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+):d=\\s*\\d+\\s+hl=\\s*(\\d+)\\s+l=\\s*(\\d+)\\s+prim:\\s+OCTET STRING"));
    qint64 offset = -1;
    qint64 length = 0;
    for (const QByteArray &text : process.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(text));
        if (match.hasMatch()) {
            // The value begins after the header: offset 512 and header length 2 give 514, with 71
            // bytes to read. Each match overwrites the one before, so the last in the file
            // remains.
            offset = match.captured(1).toLongLong() + match.captured(2).toLongLong();
            length = match.captured(3).toLongLong();
        }
    }
    if (offset < 0) {
        *error = QStringLiteral("no signature value in the CMS structure");
        return {};
    }
    // asn1parse only tells where the value lies; the raw bytes come from the DER file itself.
    return readAll(derFile).mid(offset, length);
}

} // namespace

QString TestCodeSigning::create()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the code-signing authority");
    // openssl ca puts a copy of each certificate it issues in this folder and does not create it.
    QDir(m_dir.path()).mkpath(QStringLiteral("issued"));
    // Both %1 marks become the temporary folder. The extension sections are picked by name with
    // -extensions, and copy_extensions = none keeps a request from adding its own. unique_subject
    // = no lets several certificates share a common name.
    const QByteArray configuration = QStringLiteral(R"([ req ]
distinguished_name = subject
[ subject ]
[ authority ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ code_signing ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ time_stamping ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ ca ]
default_ca = trusted
[ trusted ]
dir = %1
database = $dir/index.txt
new_certs_dir = $dir/issued
certificate = $dir/trusted.pem
private_key = $dir/trusted.key
serial = $dir/serial
crlnumber = $dir/crlnumber
default_md = sha256
default_days = 3
default_crl_days = 3
policy = any_subject
unique_subject = no
copy_extensions = none
[ any_subject ]
commonName = supplied
[ tsa ]
default_tsa = stamping
[ stamping ]
dir = %1
serial = $dir/tsaserial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
accuracy = secs:1
ess_cert_id_chain = no
ess_cert_id_alg = sha256
ordering = no
tsa_name = no
)")
                                      .arg(m_dir.path())
                                      .toUtf8();
    // openssl ca needs its database and number files to exist beforehand: an empty index means
    // nothing issued yet, and the others hold the next number to use.
    if (!writeAll(path("openssl.cnf"), configuration) || !writeAll(path("index.txt"), {})
        || !writeAll(path("serial"), "1000\n") || !writeAll(path("crlnumber"), "1000\n")
        || !writeAll(path("tsaserial"), "01\n"))
        return QStringLiteral("cannot write the authority's files");
    QString error = makeAuthority(QStringLiteral("trusted"), QStringLiteral("Kestrel Yard Test Code Signing CA"));
    if (error.isEmpty())
        error = makeAuthority(QStringLiteral("untrusted"), QStringLiteral("Unknown Code Signing CA"));
    // Needs the trusted authority's key, so it comes after makeAuthority.
    if (error.isEmpty())
        error = issue(QStringLiteral("tsa"), QStringLiteral("Kestrel Yard Test Time Stamps"),
                      QStringLiteral("time_stamping"), Authority::Trusted);
    // Writes the trust file for the first time, with a list that revokes nothing yet.
    if (error.isEmpty())
        error = renewRevocationList();
    return error;
}

// req -x509 makes the key and a self-signed certificate in one step, so no request file is left.
QString TestCodeSigning::makeAuthority(const QString &name, const QString &commonName)
{
    return runOpensslCommand(QStringList { "req", "-x509" } + kEcKey
                             + QStringList { "-config", path("openssl.cnf"), "-extensions", "authority", "-keyout",
                                             path(name + ".key"), "-out", path(name + ".pem"), "-days", "3", "-subj",
                                             "/CN=" + commonName });
}

QString TestCodeSigning::issueSigner(const QString &id, const QString &commonName, Authority authority)
{
    return issue(id, commonName, QStringLiteral("code_signing"), authority);
}

// Makes a key and a request first, then has the chosen authority sign the request, leaving id.key,
// id.csr and id.pem in the folder.
QString TestCodeSigning::issue(const QString &id, const QString &commonName, const QString &extensions,
                               Authority authority)
{
    QString error = runOpensslCommand(QStringList { "req", "-new" } + kEcKey
                                      + QStringList { "-config", path("openssl.cnf"), "-keyout", path(id + ".key"),
                                                      "-out", path(id + ".csr"), "-subj", "/CN=" + commonName });
    if (!error.isEmpty())
        return error;
    // openssl ca records the certificate in index.txt, from which the revocation list is made. The
    // untrusted authority has no such database: x509 signs directly, and its certificates share
    // the one serial 4242.
    if (authority == Authority::Trusted)
        return runOpensslCommand({ "ca", "-batch", "-notext", "-config", path("openssl.cnf"), "-extensions",
                                   extensions, "-in", path(id + ".csr"), "-out", path(id + ".pem") });
    return runOpensslCommand({ "x509", "-req", "-in", path(id + ".csr"), "-CA", path("untrusted.pem"), "-CAkey",
                               path("untrusted.key"), "-set_serial", "4242", "-days", "3", "-extfile",
                               path("openssl.cnf"), "-extensions", extensions, "-out", path(id + ".pem") });
}

QString TestCodeSigning::revoke(const QString &id)
{
    const QString error =
        runOpensslCommand({ "ca", "-config", path("openssl.cnf"), "-revoke", path(id + ".pem") });
    // Revoking only marks the entry in the database; the trust file shows it once a new list has
    // been generated.
    return error.isEmpty() ? renewRevocationList() : error;
}

QString TestCodeSigning::renewRevocationList()
{
    const QString error = runOpensslCommand({ "ca", "-config", path("openssl.cnf"), "-gencrl", "-out", path("crl.pem") });
    if (!error.isEmpty())
        return error;
    // Rewritten as a whole, certificate first, so an older list does not stay beside the new one.
    return writeAll(trustFile(), readAll(path("trusted.pem")) + readAll(path("crl.pem")))
               ? QString()
               : QStringLiteral("cannot write the trust file");
}

QString TestCodeSigning::sign(const QString &file, const QString &id, bool timeStamped) const
{
    const QString signature = file + QStringLiteral(".cms");
    // Signs the file as it stands, before anything is appended. -binary keeps openssl from
    // converting line endings, so the signature covers the exact bytes.
    QString error = runOpensslCommand({ "cms", "-sign", "-binary", "-md", "sha256", "-in", file, "-signer",
                                        path(id + ".pem"), "-inkey", path(id + ".key"), "-outform", "DER", "-out",
                                        signature });
    if (!error.isEmpty())
        return error;
    // Stays empty without a time stamp, which the trailer then records as length 0.
    QByteArray token;
    if (timeStamped) {
        // The time stamp covers the signature value, not the file, so the signature has to exist
        // first.
        const QByteArray value = lastOctetString(signature, &error);
        if (!error.isEmpty())
            return error;
        const QString valueFile = file + QStringLiteral(".value");
        const QString request = file + QStringLiteral(".tsq");
        const QString tokenFile = file + QStringLiteral(".tst");
        if (!writeAll(valueFile, value))
            return QStringLiteral("cannot write the signature value");
        // -cert asks for the stamping certificate to be included in the token.
        error = runOpensslCommand({ "ts", "-query", "-data", valueFile, "-sha256", "-cert", "-out", request });
        // -token_out writes the bare token instead of the whole time-stamp response around it.
        if (error.isEmpty())
            error = runOpensslCommand({ "ts", "-reply", "-config", path("openssl.cnf"), "-queryfile", request,
                                        "-signer", path("tsa.pem"), "-inkey", path("tsa.key"), "-token_out", "-out",
                                        tokenFile });
        if (!error.isEmpty())
            return error;
        token = readAll(tokenFile);
        QFile::remove(valueFile);
        QFile::remove(request);
        QFile::remove(tokenFile);
    }
    // Read into memory before the temporary file is removed.
    const QByteArray cms = readAll(signature);
    QFile::remove(signature);
    QByteArray trailer(corvel::platform::appended_signature::kTrailerBytes, '\0');
    // Two big-endian 32-bit lengths, then the magic from byte 8. A CMS structure of 1500 bytes and
    // a token of 900 give 00 00 05 DC 00 00 03 84.
    qToBigEndian(quint32(cms.size()), trailer.data());
    qToBigEndian(quint32(token.size()), trailer.data() + 4);
    std::copy(std::begin(corvel::platform::appended_signature::kMagic),
              std::end(corvel::platform::appended_signature::kMagic), trailer.data() + 8);
    // The trailer goes last, so a reader can start at the end of the file and use the lengths to
    // step back over the token and the CMS structure.
    return writeAll(file, cms + token + trailer, QIODevice::Append) ? QString()
                                                                   : QStringLiteral("cannot append the signature");
}
