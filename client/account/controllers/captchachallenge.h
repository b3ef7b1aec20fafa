#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// A captcha the gateway asks for before it issues a configuration.
struct CaptchaChallenge
{
    QString captchaId;
    QString captchaImage; // a PNG image in Base64
    QString hint;
    bool isPresent = false;
};

// Fills the challenge when the reply is an object holding both "captcha_id"
// and "captcha_image"; otherwise leaves it as it was and answers false.
bool parseCaptchaChallenge(const QByteArray &reply, CaptchaChallenge &challenge);

// The digits of the answer, full-width ones turned into ASCII; without any
// digit the answer as typed, trimmed.
QString normalizeCaptchaSolution(const QString &solution);

} // namespace corvel
