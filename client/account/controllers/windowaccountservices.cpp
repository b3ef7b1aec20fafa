#include "client/account/controllers/windowaccountservices.h"

#include <QDebug>

#include "platform/checkout/checkoutruntime.h"

namespace corvel {

bool WindowAccountServices::refuse(const char *operation)
{
    qInfo("%s: the account surface is not part of this build", operation);
    return false;
}

bool WindowAccountServices::saveSession(const QString &, const QString &)
{
    return refuse("kySaveSession");
}

bool WindowAccountServices::clearSession()
{
    return refuse("kyClearSession");
}

bool WindowAccountServices::clearSessionIfTokenMatches(const QString &)
{
    return refuse("kyClearSessionIfTokenMatches");
}

bool WindowAccountServices::saveDeletionReceipt(const QString &, const QString &, const QString &)
{
    return refuse("kySaveDeletionReceipt");
}

bool WindowAccountServices::setDeletionReceiptState(const QString &, const QString &, const QString &, const QString &)
{
    return refuse("kySetDeletionReceiptState");
}

bool WindowAccountServices::clearDeletionReceipt(const QString &, const QString &, const QString &)
{
    return refuse("kyClearDeletionReceipt");
}

bool WindowAccountServices::archiveLegacyDeletionReceipt()
{
    return refuse("kyArchiveLegacyDeletionReceipt");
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

bool WindowAccountServices::readPublicInformation(const QString &, const QString &, const QString &)
{
    return refuse("kyReadPublicInformation");
}

} // namespace corvel
