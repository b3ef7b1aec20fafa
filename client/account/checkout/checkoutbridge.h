#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "client/account/checkout/checkout.h"

namespace corvel {

// What the window's script reaches of the embedded checkout: at most one
// open checkout, shown for the current purchase, and at most one prepared
// ahead, which a matching purchase adopts. It turns the checkout's reports
// into signals and UI-timing marks of the purchase. GUI thread only; the
// checkouts are children of the window's host item, observed here.
class CheckoutBridge : public QObject
{
    Q_OBJECT

public:
    // The purchase's UI-timing record: its serial when a checkout opens, a
    // stage mark, and the page's own figures.
    struct Timing
    {
        std::function<quint64()> serial;
        std::function<void(quint64 serial, int stage)> mark;
        std::function<void(quint64 serial, const QJsonObject &figures)> merge;
    };
    static constexpr int kStageFailed = 10;
    static constexpr int kStageClosed = 11;

    explicit CheckoutBridge(Timing timing, QObject *parent = nullptr);

    // Whether a prepared checkout for these arguments exists afterwards;
    // never while a checkout is open. The same host, locale and scope keep
    // the one there is.
    bool prepare(QObject *host, const QString &locale, double scope);
    // Deletes the prepared checkout and ends an adoption still running.
    void discardPrepared();
    // Whether a checkout is open afterwards: the prepared one when it takes
    // the purchase, else a fresh one; false while one is open.
    bool open(const QString &url, QObject *host, double preparationScope);
    // Deletes the open checkout; it reports closed before this returns.
    void close();

    Checkout *openCheckout() const { return m_open; }
    Checkout *preparedCheckout() const { return m_prepared; }
    double preparedScope() const { return m_preparedScope; }

signals:
    // "loading", "ready", "error" or "blocked".
    void stateChanged(const QString &state);
    void closed();

private:
    QPointer<Checkout> m_open;
    QPointer<Checkout> m_prepared;
    double m_preparedScope = 0;
    // Rises with every open, every prepare that does not keep the prepared
    // checkout and every discard: an adoption of an older purchase stops.
    quint64 m_generation = 0;
    Timing m_timing;
};

} // namespace corvel
