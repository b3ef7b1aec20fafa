// A public page of the vendor's web site, scanned for its plain text.
#include <QUrl>

#include "client/account/publicinformation/publicinformation.h"
#include "fuzzsupport.h"

using namespace corvel;

// Runs the page scanner on the raw bytes, then the request id and reply URL checks on the same
// input as text, ignoring what they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray body = kyfuzz::bytes(data, size);
    const QUrl origin(QStringLiteral("https://www.example.org"));
    const char *pages[] = { "features", "contact", "privacy", "terms", "support", "refund-policy" };
    // The input's length picks the page: 8 bytes give 8 % 6 = 2, "privacy". The divisor must match
    // the array's length.
    KyPublicInformation::text(body, QString::fromLatin1(pages[size % 6]), origin);
    const QString text = kyfuzz::text(data, size);
    KyPublicInformation::isRequestId(text);
    KyPublicInformation::isReplyUrl(QUrl(text), origin, QString::fromLatin1(pages[size % 6]));
    return 0;
}
