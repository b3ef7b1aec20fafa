// tun2socks, program 3 of the service: carries every TCP and UDP flow that
// enters the TUN link through the SOCKS5 server it is given, with its
// account. TCP flows are handed to the kernel's own TCP by address
// translation on the link and relayed from a local listener; UDP flows go
// through one UDP ASSOCIATE each. ICMP and IPv6 are not carried. While they
// change, it reports the bytes it carried to the proxy and back on standard
// output ("[COUNT] sent=S received=R"), which its supervisor judges the
// server behind the proxy by.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <QStringList>

#include "tools/tun2socks/faultline.h"
#include "tools/tun2socks/packettranslator.h"
#include "tools/tun2socks/packetwriter.h"
#include "tools/tun2socks/proxyhealth.h"
#include "tools/tun2socks/proxytraffic.h"
#include "tools/tun2socks/tcpcarrier.h"
#include "tools/tun2socks/tcptranslationtable.h"
#include "tools/tun2socks/tun2socksarguments.h"
#include "tools/tun2socks/tunlink.h"
#include "tools/tun2socks/udpcarrier.h"

namespace {

using namespace corvel::tun;

// The link never meets a wire: the kernel's TCP on both sides of it and the
// UDP relay take any size, and every packet costs a read and a write here.
// Measured through the link against the SOCKS5 inbound directly: 0.16 of
// the direct throughput at 1500, about 0.55 at 9000, about 0.85 at 65000.
constexpr int kLinkMtu = 65000;
// The private addresses that translated flows come from, routed into the
// link so the listener's answers come back through it.
constexpr std::uint32_t kPoolBase = 0x0a21fff0; // 10.33.255.240/28
constexpr int kPoolPrefix = 28;
constexpr std::uint32_t kPoolSize = 1u << (32 - kPoolPrefix);
constexpr int kHousekeepingMs = 1000;
// How often the carried totals are reported while they change: the
// supervisor judges the server by them, a few times within its interval.
constexpr int kCountLineMs = 250;
constexpr int kEndingMs = 1000;
constexpr int kLastSegmentsMs = 100;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Reports the totals whenever they changed since the last report.
void reportTraffic(const ProxyTraffic &traffic)
{
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kCountLineMs));
        const std::uint64_t nowSent = traffic.sent();
        const std::uint64_t nowReceived = traffic.received();
        if (nowSent == sent && nowReceived == received)
            continue;
        sent = nowSent;
        received = nowReceived;
        writeInfoLine(ProxyTraffic::countText(sent, received));
    }
}

void readLink(const TunLink &link, PacketTranslator &translator)
{
    std::vector<std::uint8_t> packet(65536);
    for (;;) {
        const ssize_t n = ::read(link.fd(), packet.data(), packet.size());
        if (n > 0) {
            translator.handle(packet.data(), static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            endWithFault("[STACK] read tun://" + link.name() + ": " + std::strerror(errno));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<corvel::Tun2SocksArguments> parsed = corvel::Tun2SocksArguments::parse(arguments);
    in_addr proxyAddress {};
    if (!parsed || ::inet_pton(AF_INET, parsed->host.toUtf8().constData(), &proxyAddress) != 1) {
        std::fputs("usage: tun2socks -device tun://NAME|fd://N -proxy socks5://USER:PASSWORD@127.X.Y.Z:PORT\n", stderr);
        return 2;
    }
    const ProxyAccount account { { ntohl(proxyAddress.s_addr), parsed->port },
                                 parsed->user.toStdString(),
                                 parsed->password.toStdString() };
    const std::string proxyText = parsed->host.toStdString() + ':' + std::to_string(parsed->port);

    // Every thread starts with these held; the main thread waits for them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    writeInfoLine("[STACK] starting");
    TunLink link;
    std::string error;
    const bool opened = parsed->descriptor >= 0 ? link.adopt(parsed->descriptor, kLinkMtu, &error)
                                                : link.open(parsed->device.toStdString(), kLinkMtu, &error);
    if (!opened || !link.addRoute(kPoolBase, kPoolPrefix, &error)) {
        writeErrorLine("[STACK] " + error);
        return 1;
    }
    const std::string device = link.name();
    TcpTranslationTable table(kPoolBase, kPoolSize, {});
    ProxyHealth health(account);
    ProxyTraffic traffic;
    TcpCarrier tcp(table, account, health, nowMs, &traffic);
    if (!tcp.listen(device, &error)) {
        writeErrorLine("[STACK] " + error);
        return 1;
    }
    if (error = health.establish(); !error.empty()) {
        writeErrorLine("[PROXY] " + error);
        return 1;
    }
    writeInfoLine("[PROXY] account accepted by " + proxyText);

    PacketWriter writer(link.fd());
    UdpCarrier udp(account, writer, health, nowMs, {}, &traffic);
    PacketTranslator translator(table, udp, writer, tcp.port(), nowMs);
    translator.setLinkAddress(link.address());
    translator.setFlowOpened([&](Endpoint mapped, Endpoint target) { tcp.prepare(mapped, target); });
    std::thread([&] { tcp.run(); }).detach();
    std::thread([&] { health.watch(); }).detach();
    std::thread([&] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kHousekeepingMs));
            table.expire(nowMs());
            udp.expire();
            translator.setLinkAddress(link.address());
        }
    }).detach();
    std::thread([&] { readLink(link, translator); }).detach();
    std::thread([&] { reportTraffic(traffic); }).detach();

    writeInfoLine("[STACK] tun://" + device + " <-> socks5://" + proxyText);
    int received = 0;
    while (::sigwait(&endSignals, &received) != 0) {
    }
    // Asked to end: the carried connections end in order first, and their
    // last segments get a moment to cross the link.
    tcp.endAll(kEndingMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLastSegmentsMs));
    // The detached threads still use what lives on this stack: leave without
    // unwinding it.
    std::fflush(nullptr);
    std::_Exit(0);
}
