/*
 * Reads a captcha out of a gateway reply and tidies the answer typed for it.
 */
#include "client/account/controllers/captchachallenge.h"

#include <QJsonObject>

#include "client/account/controllers/gatewayreply.h"

namespace corvel {

bool parseCaptchaChallenge(const QByteArray &reply, CaptchaChallenge &challenge)
{
    const QJsonObject object = readGatewayReplyObject(reply);
    // Only the presence of the two keys is tested: a value that is not a string becomes an empty
    // text and the challenge still counts as present.
    if (!object.contains(QLatin1String("captcha_id")) || !object.contains(QLatin1String("captcha_image")))
        return false;
    challenge.captchaId = object.value(QLatin1String("captcha_id")).toString();
    challenge.captchaImage = object.value(QLatin1String("captcha_image")).toString();
    challenge.hint = object.value(QLatin1String("hint")).toString();
    challenge.isPresent = true;
    return true;
}

QString normalizeCaptchaSolution(const QString &solution)
{
    QString digits;
    for (const QChar c : solution) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            digits.append(QLatin1Char(char('0' + (c.unicode() - 0xFF10))));
    }
    // One digit is enough to drop everything else: "a1 2" gives "12", while " ab " has no digit
    // and gives "ab".
    return digits.isEmpty() ? solution.trimmed() : digits;
}

} // namespace corvel
