/*
 * Moves a purchase between two slots, prepared and open. prepare fills the first; open empties it
 * and either promotes its checkout or deletes it; the checkout's onClosed callback clears the
 * second. A number raised along the way lets a running adoption notice that its purchase was
 * dropped. The callbacks hold the bridge weakly, because a checkout belongs to the host item and
 * may outlive the bridge.
 */
#include "client/account/checkout/checkoutbridge.h"

#include <QQuickItem>

#include "client/account/checkout/checkout.h"

namespace corvel {

CheckoutBridge::CheckoutBridge(Timing timing, QObject *parent) : QObject(parent), m_timing(std::move(timing)) {}

bool CheckoutBridge::prepare(QObject *host, const QString &locale, double scope)
{
    if (m_open)
        return false;
    auto *item = qobject_cast<QQuickItem *>(host);
    if (m_prepared && m_preparedScope == scope && reusePreparedCheckout(m_prepared, item, locale, scope))
        return true;
    ++m_generation;
    delete m_prepared.data();
    m_preparedScope = 0;
    m_prepared = createPreparedCheckout(item, locale, scope);
    if (m_prepared)
        m_preparedScope = scope;
    return m_prepared;
}

void CheckoutBridge::discardPrepared()
{
    ++m_generation;
    if (m_open)
        abortCheckoutAdoption(m_open);
    delete m_prepared.data();
    m_preparedScope = 0;
}

bool CheckoutBridge::open(const QString &url, QObject *host, double preparationScope)
{
    if (m_open)
        return false;
    // While a checkout is open, prepare and open return before raising the number, so
    // discardPrepared is what turns the adoption's check false.
    const quint64 generation = ++m_generation;
    // Captured by each callback, so a late report is marked against the purchase it came from.
    const quint64 serial = m_timing.serial();
    const QPointer<CheckoutBridge> self(this);
    Checkout::Callbacks callbacks;
    callbacks.onState = [self, serial](const QString &state) {
        if (!self)
            return;
        if (state == QLatin1String("error") || state == QLatin1String("blocked"))
            self->m_timing.mark(serial, kStageFailed);
        emit self->stateChanged(state);
    };
    callbacks.onClosed = [self, serial] {
        if (!self)
            return;
        self->m_timing.mark(serial, kStageClosed);
        // Cleared first: the window answers by closing again.
        self->m_open = nullptr;
        emit self->closed();
    };
    callbacks.onStage = [self, serial](int stage) {
        if (self)
            self->m_timing.mark(serial, stage);
    };
    callbacks.onTiming = [self, serial](const QJsonObject &figures) {
        if (self)
            self->m_timing.merge(serial, figures);
    };

    // Emptied before the adoption is tried, so the slot is free whichever way it ends.
    QPointer<Checkout> prepared = std::exchange(m_prepared, nullptr);
    const double preparedScope = std::exchange(m_preparedScope, 0);
    auto *item = qobject_cast<QQuickItem *>(host);
    const QUrl checkoutUrl(url, QUrl::StrictMode);
    Checkout *opened = nullptr;
    // The callbacks are copied here, not moved, because a refused adoption leaves them to the
    // fresh checkout below.
    if (prepared && preparedScope == preparationScope
        && adoptPreparedCheckout(prepared, item, checkoutUrl, preparationScope, callbacks,
                                 [self, generation] { return self && self->m_generation == generation; }))
        opened = prepared;
    else
        delete prepared.data();
    if (!opened)
        opened = createSecureCheckout(item, checkoutUrl, std::move(callbacks));
    m_open = opened;
    if (!opened)
        m_timing.mark(serial, kStageFailed);
    return opened;
}

void CheckoutBridge::close()
{
    delete m_open.data();
}

} // namespace corvel
