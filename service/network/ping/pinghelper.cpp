#include "service/network/ping/pinghelper.h"

#include <QDateTime>
#include <QPointer>

#include "common/logging/classloggers.h"
#include "service/network/ping/dnspingsender.h"
#include "service/network/ping/icmppingsender.h"
#include "service/network/ping/pingticker.h"

namespace corvel {

PingHelper::PingHelper(platform::IcmpEchoProvider &icmp, QObject *parent)
    : PingHelper(icmp, std::make_unique<TimerPingTicker>(), parent)
{
}

PingHelper::PingHelper(platform::IcmpEchoProvider &icmp, std::unique_ptr<PingTicker> ticker, QObject *parent)
    : QObject(parent)
    , icmp(icmp)
    , ticker(std::move(ticker))
    , echoTimeoutMs(IcmpPingSender::kEchoTimeoutMs)
    , now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(this->ticker.get(), &PingTicker::tick, this, &PingHelper::sendPing);
}

bool PingHelper::isRunning() const
{
    return ticker->isActive();
}

PingHelper::~PingHelper() = default;

void PingHelper::start(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    class_loggers::pingHelper.debug() << "PingHelper activated for server:" << Logger::sensitive(serverIpv4Gateway);
    gateway = QHostAddress(serverIpv4Gateway);
    source = QHostAddress(deviceIpv4Address.section(QLatin1Char('/'), 0, 0));

    // An earlier sender left running would still report its late answers and
    // errors as this check's.
    delete currentSender;
    currentSender = new IcmpPingSender(source, icmp, echoTimeoutMs, this);
    if (!currentSender->isValid()) {
        delete currentSender;
        currentSender = new DnsPingSender(source, this);
    }
    // Queued: an answer may still be on its way when its sender is replaced
    // or stopped, and then it is not this check's.
    connect(
        currentSender, &PingSender::recvPing, this,
        [this, origin = QPointer<PingSender>(currentSender)](quint16 received) {
            if (origin && origin == currentSender)
                pingReceived(received);
        },
        Qt::QueuedConnection);
    connect(currentSender, &PingSender::criticalPingError, this, &PingHelper::pingFailed);

    sequence = 0;
    records.fill(Record {});
    ticker->start(interval);
}

void PingHelper::stop()
{
    class_loggers::pingHelper.debug() << "PingHelper deactivated";
    delete currentSender;
    currentSender = nullptr;
    ticker->stop();
}

void PingHelper::sendPing()
{
    if (!currentSender)
        return;
    const quint16 sent = sequence++;
    records[sent % kHistorySize] = { now(), -1, sent };
    currentSender->sendPing(gateway, sent);
}

void PingHelper::pingReceived(quint16 received)
{
    Record &record = records[received % kHistorySize];
    // Answers to slots that hold a later ping since, or none yet, are stale or foreign.
    if (record.sequence != received || record.sendTime < 0)
        return;
    record.roundTrip = now() - record.sendTime;
    emit pingSentAndReceived(record.roundTrip);
}

void PingHelper::pingFailed()
{
    class_loggers::pingHelper.info() << "Encountered Unrecoverable ping error";
    emit connectionLose();
}

} // namespace corvel
