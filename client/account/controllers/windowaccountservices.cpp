/*
 * Turns down both checkout requests with a logged line and a false result, ignoring their
 * arguments, while the environment status is passed through from the checkout runtime.
 */
#include "client/account/controllers/windowaccountservices.h"

#include <QDebug>

#include "platform/checkout/checkoutruntime.h"

namespace corvel {

// Returns false in all cases, so callers can log and refuse in one statement.
bool WindowAccountServices::refuse(const char *operation)
{
    qInfo("%s: the account surface is not part of this build", operation);
    return false;
}

QString WindowAccountServices::checkoutEnvironmentStatus() const
{
    return secureCheckoutEnvironmentStatus();
}

bool WindowAccountServices::openSecureCheckout(const QString &, QObject *, double)
{
    return refuse("kyOpenSecureCheckout");
}

bool WindowAccountServices::preparePublicCheckout(QObject *, const QString &, double)
{
    return refuse("kyPreparePublicCheckout");
}

} // namespace corvel
