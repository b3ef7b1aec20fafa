/*
 * Sends ICMP echoes that carry their sequence as payload and turns the completions back into
 * signals. sendPing hands the echo to the platform and returns; the outcome arrives later through
 * the completions' descriptor, whose notifier runs readReplies on the event loop. The handle and
 * the completions share one heap block, so that the destructor can pass both to another thread
 * while echoes are still in flight.
 */
#include "service/network/ping/icmppingsender.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "common/logging/classloggers.h"
#include "common/logging/logger.h"
#include "platform/icmp/echocompletions.h"
#include "platform/icmp/icmpecho.h"

namespace corvel {

struct IcmpPingSender::RequestBlock
{
    // Members are destroyed in reverse order, which would take the completions away before the
    // handle that posts to them; whoever deletes the block therefore resets this one first.
    std::unique_ptr<platform::IcmpEcho> icmp;
    platform::EchoCompletions completions;
};

IcmpPingSender::IcmpPingSender(const QHostAddress &source, platform::IcmpEchoProvider &icmp, int echoTimeoutMs,
                               QObject *parent)
    : PingSender(parent)
    , source(source)
    , echoTimeoutMs(echoTimeoutMs)
    , block(new RequestBlock)
{
    platform::Result<std::unique_ptr<platform::IcmpEcho>> opened = icmp.open();
    // A failed open leaves the handle null; the object still exists, and sendPing then returns
    // without sending.
    if (opened)
        block->icmp = std::move(*opened);
    else
        class_loggers::icmpPingSender.error() << "no ICMP handle: " << QString::fromStdString(opened.failure().text());
    if (block->completions.isValid()) {
        notifier = new QSocketNotifier(block->completions.descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &IcmpPingSender::readReplies);
    }
}

IcmpPingSender::~IcmpPingSender()
{
    // The notifier watches a descriptor that belongs to the block, so it must be gone before the
    // block is released on the other thread.
    delete notifier;
    // Closing the handle waits for the system to let go of echoes in flight;
    // the main thread does not wait for that.
    RequestBlock *released = block;
    block = nullptr;
    try {
        std::thread([released] {
            // The handle first: after it nothing more is posted to the event.
            released->icmp.reset();
            delete released;
        }).detach();
    } catch (const std::system_error &) {
        // No thread could be started, so the same release runs here, and the caller waits for it
        // rather than the block being leaked.
        released->icmp.reset();
        delete released;
    }
}

void IcmpPingSender::sendPing(const QHostAddress &destination, quint16 sequence)
{
    if (!block->icmp || !block->completions.isValid())
        return;
    // Host byte order is enough: the two bytes come back to this same process, and readReplies
    // copies them out the same way.
    QByteArray data(sizeof(sequence), '\0');
    std::memcpy(data.data(), &sequence, sizeof(sequence));
    const platform::Status sent = block->icmp->sendEcho(block->completions, source, destination, data, echoTimeoutMs);
    if (!sent) {
        class_loggers::icmpPingSender.error() << "failed to start: " << QString::fromStdString(sent.failure().text())
                                              << " dest:" << Logger::sensitive(destination);
    }
}

void IcmpPingSender::readReplies()
{
    const std::optional<platform::EchoReplies> replies = block->completions.take();
    if (!replies)
        return;
    if (!replies->ok()) {
        // A time-out is no answer yet; an answer of the network is an error.
        if (!replies->failure().is(ETIMEDOUT)) {
            emit criticalPingError();
            class_loggers::icmpPingSender.error() << "No ping reply: " << QString::fromStdString(replies->failure().text());
        }
        return;
    }
    // Success with an empty list is treated like a network error, and the check also keeps
    // constFirst below from reading an empty list.
    if (replies->value().isEmpty()) {
        emit criticalPingError();
        class_loggers::icmpPingSender.error() << "No ping reply: an answer without replies";
        return;
    }
    if (replies->value().size() > 1) {
        class_loggers::icmpPingSender.error() << "Invalid amount of responses recieved";
        return;
    }
    const QByteArray &data = replies->value().constFirst();
    // The copy below reads two bytes, so a shorter payload has to be turned away first.
    if (data.size() < qsizetype(sizeof(quint16))) {
        class_loggers::icmpPingSender.error() << "Did get a ping response without payload";
        return;
    }
    quint16 sequence = 0;
    std::memcpy(&sequence, data.constData(), sizeof(sequence));
    emit recvPing(sequence);
}

} // namespace corvel
