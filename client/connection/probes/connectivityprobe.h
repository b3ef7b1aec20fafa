#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

#include "client/connection/probes/probeendpoints.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace corvel {

// Answers after a tunnel came up whether ordinary HTTPS requests get through a
// local SOCKS5 proxy: every endpoint is asked at once, in at most two rounds
// 250 ms apart, and the first success decides. One boolean goes to the
// completion; every request is kept in "ky-connectivity-last-*.json".
// Used once: a new check needs a new probe.
class KyConnectivityProbe : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool reachable)>;

    KyConnectivityProbe(QObject *parent, const QList<QUrl> &endpoints, int timeoutMs, KyProbeOptions options = {});
    ~KyConnectivityProbe() override;

    // A second call is ignored; its completion is dropped without a call.
    void start(quint16 socksPort, const QString &user, const QString &password, Completion completion);
    // Stops the probe; the completion is never called afterwards.
    virtual void cancel();

protected:
    const KyProbeOptions &options() const { return m_options; }

private:
    void nextRound();
    void sendRequest(const QUrl &url, int index);
    void onReplyFinished(QNetworkReply *reply, const std::shared_ptr<QJsonObject> &attempt, bool noContentCheck);
    void markElapsedOnce(const std::shared_ptr<QJsonObject> &attempt, const QString &key);
    bool running() const { return !m_cancelled && !m_finished; }
    void finish(bool reachable);
    void abortInFlight();
    void writeRecord(bool reachable, bool cancelled);

    KyProbeOptions m_options;
    QNetworkAccessManager *m_manager;
    QElapsedTimer m_clock;
    QList<QUrl> m_endpoints;
    int m_timeoutMs;
    QList<std::shared_ptr<QJsonObject>> m_attempts;
    QList<QPointer<QNetworkReply>> m_inFlight;
    Completion m_completion;
    int m_round = 0;
    int m_pending = 0;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

} // namespace corvel
