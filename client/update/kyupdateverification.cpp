/*
 * Holds the tests a downloaded installer must pass before it may be handed the update.
 * verifyUpdateFile judges the held file and leaves the signature report to acceptsSignature;
 * checkPreflightAnswer judges what the installer said about itself. The functions keep no state,
 * and whatever is missing or of the wrong type counts as a refusal.
 */
#include "client/update/kyupdateverification.h"

#include <QJsonValue>
#include <QRegularExpression>

#include "common/process/kyownedupdatepreflight.h"
#include "platform/codesigning/appendedsignaturecheck.h"

namespace corvel::KyUpdateVerification {

namespace {

// Only a JSON true counts; the text "true" and the number 1 do not.
bool isTrue(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    return value.isBool() && value.toBool();
}

bool isText(const QJsonObject &answer, const QString &key, const QString &expected)
{
    // toString gives an empty string for other types, so without isString a missing field would
    // equal an empty expected text.
    const QJsonValue value = answer.value(key);
    return value.isString() && value.toString() == expected;
}

} // namespace

Settings Settings::product()
{
    return { QStringLiteral(KY_UPDATE_SIGNER), std::make_shared<platform::AppendedSignatureCheck>(), 45000,
             KyOwnedUpdatePreflight::kDefaultGraceMs };
}

bool verifyUpdateFile(const QString &path, const QString &sha256, qint64 bytes, const std::shared_ptr<ReadLock> &lock,
                      const Settings &settings)
{
    if (!lock || !lock->holdsFile() || !settings.signatures)
        return false;
    // The cheap size comparison comes first and spares hashing a file of the wrong length.
    const platform::Result<qint64> size = lock->file->size();
    if (!size || *size != bytes)
        return false;
    const platform::Result<QByteArray> digest = lock->file->sha256Hex();
    if (!digest || QString::fromLatin1(*digest) != sha256)
        return false;
    return acceptsSignature(settings.signatures->check(path, lock->file->descriptor()), settings.expectedSigner);
}

bool acceptsSignature(const platform::CodeSignatureReport &report, const QString &expectedSigner)
{
    if (!report.trust)
        return false;
    const std::optional<platform::CodeSignatureReport::Signer> &signer = report.firstSigner;
    if (!signer || signer->hasError || signer->chainLength <= 0)
        return false;
    // An empty name is refused by itself, so an empty expected signer can match nothing.
    if (signer->commonName.isEmpty() || signer->commonName.size() > 254 || signer->commonName != expectedSigner)
        return false;
    if (report.counterSigners.isEmpty())
        return false;
    const platform::CodeSignatureReport::Signer &counter = report.counterSigners.first();
    return !counter.hasError && counter.chainLength > 0;
}

bool checkPreflightAnswer(const QJsonObject &answer, const QString &currentVersion, const QString &targetVersion)
{
    const QJsonValue protocol = answer.value(QStringLiteral("clientUpdateProtocol"));
    // The protocol must be the number 1; the text "1" is refused.
    return isTrue(answer, QStringLiteral("preflightPassed"))
           && isTrue(answer, QStringLiteral("embeddedPayloadHashesPassed"))
           && isText(answer, QStringLiteral("currentVersion"), currentVersion)
           && isText(answer, QStringLiteral("targetVersion"), targetVersion)
           && protocol.isDouble() && protocol.toDouble() == 1.0
           && isTrue(answer, QStringLiteral("settingsPreserved"));
}

bool isHandOverLanguage(const QString &language)
{
    // The whole text must match, with its case: "zh-Hant" passes, "zh-hant" and "en-US" do not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(en|zh|zh-Hant|es|fr|de|pt|ru|ja|ko|ar|fa|hi|id|th|tr|vi)")));
    return pattern.match(language).hasMatch();
}

} // namespace corvel::KyUpdateVerification
