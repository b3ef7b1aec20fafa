/*
 * Loads the proxy core's library and runs one core at a time. startXray() and stopXray() number
 * their request, take the turn and work under it; startInTurn() stops the old core, picks the
 * uplink, registers the callbacks, routes the marked sockets and then configures and starts the
 * core. The turn guards the running core's state, while a separate mutex guards the diagnostics,
 * so these can be read while a start is under way. The core calls back with sockets and log lines,
 * which become small records posted to the main thread.
 */
#include "service/xray/xray.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkInterface>

#include <QtEndian>

#include <cstring>

#include "common/logging/logger.h"
#include "common/utils/networkutilities.h"
#include "common/vless/vlesspeer.h"
#include "common/enginedocument/engineconfig.h"
#include "platform/kycore/kycoremodule.h"
#include "platform/network/interfacesocketbinding.h"
#include "platform/network/routetable.h"
#include "service/xray/corelogclassifier.h"
#include "service/xray/coresocketroutes.h"
#include "service/xray/inboundcheck.h"
#include "service/xray/phaseline.h"
#include "service/xray/proxyadaptercheck.h"

namespace corvel {

namespace {

// How often a request that waits for its turn asks the core to stop the
// start under way.
constexpr int kGiveWaySliceMs = 20;

QJsonObject sockoptOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("streamSettings")).toObject().value(QLatin1String("sockopt")).toObject();
}

// The client's configuration with the core's log settings of our own.
QByteArray coreConfigText(QJsonObject config)
{
    // Replaces a "log" object of the client whole, so a log file named in it does not reach the
    // core.
    config.insert(QStringLiteral("log"), QJsonObject { { QStringLiteral("loglevel"), QStringLiteral("debug") } });
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

SocketBindingObservation bindSocket(qintptr socket, qint32 selected)
{
    namespace binding = interface_socket_binding;
    SocketBindingObservation o;
    o.selectedIdx = selected;
    // With 0 no binding is tried. The family and the bound interface are read afterwards in either
    // case, so the record shows what the socket really has.
    if (selected != 0)
        o.bind = binding::bindToInterface(socket, selected);
    o.family = binding::addressFamily(socket);
    o.boundIndex = binding::boundInterface(socket);
    return o;
}

} // namespace

Xray &Xray::instance()
{
    static Xray runner;
    return runner;
}

void Xray::setEnvironment(XrayEnvironment value)
{
    environment = std::move(value);
}

// An unchanged path keeps the loaded table, and a failed load leaves the former table and path in
// place. The result points at loadedCore, which a later load overwrites.
const KyCoreExports *Xray::loadCore()
{
    const QString path = environment.coreLibrary.isEmpty()
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/libKYCore.so")
            : environment.coreLibrary;
    if (const KyCoreExports *loaded = core.load(); loaded && path == loadedCorePath)
        return loaded;
    const platform::Result<KyCoreExports> loaded = loadKyCoreModule(QFile::encodeName(path).toStdString());
    if (!loaded) {
        qWarning().noquote() << "[xray] the core library" << path
                             << "cannot be loaded:" << QString::fromStdString(loaded.failure().text());
        return nullptr;
    }
    // Another library knows nothing of the callback the last one was given.
    if (loaded->setSocketCallback != loadedCore.setSocketCallback)
        socketCallbackRegistered = false;
    loadedCore = *loaded;
    loadedCorePath = path;
    // Set after the table is filled: takeTurn() reads this pointer without holding the turn, and
    // null tells it there is no core to stop yet.
    core = &loadedCore;
    return &loadedCore;
}

// Logs the core's error text, then hands it back to the core.
void Xray::releaseError(char *error, const char *what) const
{
    qDebug().noquote() << what + QString::fromUtf8(error);
    core.load()->release(error);
}

QJsonObject Xray::diagnosticsRecord() const
{
    QMutexLocker lock(&mutex);
    return diagnostics.record();
}

quint64 Xray::attemptGeneration() const
{
    return currentGeneration();
}

quint64 Xray::currentGeneration() const
{
    QMutexLocker lock(&mutex);
    return diagnostics.generation();
}

// Called with the turn held. The rules go after the core has stopped, because its marked sockets
// depend on them until then. If either step fails, coreStopped stays false, so the next start or
// stop tries both again.
bool Xray::stopRunningCore()
{
    if (coreStopped)
        return true;
    // A core runs only from a loaded library.
    const KyCoreExports *loaded = core.load();
    if (char *error = loaded->stop()) {
        qWarning() << "[xray] core shutdown unconfirmed";
        loaded->release(error);
        return false;
    }
    if (!clearCoreSocketRoutes()) {
        qWarning() << "[xray] core socket routes left behind";
        return false;
    }
    coreStopped = true;
    coreOwner = 0;
    return true;
}

bool Xray::clearCoreSocketRoutes()
{
    RouteTable &routes = environment.routes ? *environment.routes : RouteTable::writableSystem();
    return CoreSocketRoutes(routes).clear();
}

// Resolves interface names for CoreSocketRoutes::apply(). The inventory is read when the first
// name is asked for and then reused, so that the names are judged by one snapshot.
bool Xray::routeCoreSockets(QJsonObject &config, const QNetworkInterface &uplink, const QString &uplinkGateway)
{
    RouteTable &routes = environment.routes ? *environment.routes : RouteTable::writableSystem();
    const CoreSocketRoutes::Interface uplinkTarget { quint32(uplink.index()), QHostAddress(uplinkGateway) };
    std::optional<QList<InterfaceInventoryEntry>> inventory;
    const auto named = [&](const QString &name) {
        if (!inventory)
            inventory = environment.interfaces ? environment.interfaces() : machineInterfaceInventory();
        CoreSocketRoutes::Interface found;
        for (const InterfaceInventoryEntry &entry : *inventory) {
            if (entry.index > 0 && entry.up && entry.humanReadableName == name) {
                // Two interfaces that are up under one name give index 0, which makes apply() fail
                // just as an unknown name does.
                if (found.index != 0)
                    return CoreSocketRoutes::Interface {}; // ambiguous
                found.index = quint32(entry.index);
            }
        }
        // Keeps the gateway that was found with the uplink instead of picking one from the routes.
        if (found.index == uplinkTarget.index)
            return uplinkTarget;
        // A point-to-point tunnel needs no gateway; a link with one has a
        // route through it that names it.
        if (const platform::Result<QList<Ipv4Route>> through = routes.ipv4RoutesThrough(found.index)) {
            for (const Ipv4Route &route : *through) {
                if (route.nextHop != 0) {
                    found.gateway = QHostAddress(qFromBigEndian(route.nextHop));
                    break;
                }
            }
        }
        return found;
    };
    return CoreSocketRoutes(routes).apply(config, uplinkTarget, named);
}

// The stop is repeated after each 20 ms wait, since one that comes before the start has begun to
// wait may end nothing. While no library is loaded there is just waiting. On return the caller
// holds the turn and has to unlock it.
void Xray::takeTurn()
{
    // A start under way may wait in the core for its readiness: the core's
    // stop ends that wait, and the start gives up.
    while (!turn.tryLock(kGiveWaySliceMs)) {
        const KyCoreExports *loaded = core.load();
        if (!loaded)
            continue;
        if (char *error = loaded->stop())
            loaded->release(error);
    }
}

bool Xray::stopXray()
{
    qDebug() << "Xray::stopXray()";
    // Raised before waiting, so a start under way sees at its next superseded() check that it is
    // out of date.
    ++newestRequest;
    takeTurn();
    const bool stopped = stopRunningCore();
    turn.unlock();
    return stopped;
}

// Ends the core of one owner without raising newestRequest, so a start that waits is not cancelled
// by it. The owner is compared under the turn, when no start can change it. stopped() runs with
// the turn still held, before another start can begin.
bool Xray::stopXrayOf(quint64 owner, const std::function<void()> &stopped)
{
    if (owner == 0)
        return true;
    // Waited for, not cut short: a start under way is another's.
    QMutexLocker inTurn(&turn);
    if (coreStopped || coreOwner != owner)
        return true;
    qDebug() << "Xray: the core's client connection has ended; its core stops";
    if (!stopRunningCore())
        return false;
    if (stopped)
        stopped();
    return true;
}

void Xray::findPeerRoute(const QJsonObject &config)
{
    // Reset first, so nothing of the last attempt remains. No single peer leaves peerLookedUp
    // false; a peer without a route gives true with -1, and one with a route gives true with its
    // index.
    peerBestIndex = -1;
    peerLookedUp = false;
    VlessPeer peer;
    if (!findUniqueVlessIpv4Peer(config, &peer))
        return;
    const RouteTable &routes = environment.routes ? *environment.routes : RouteTable::system();
    const std::optional<quint32> index = routes.bestInterfaceFor(QHostAddress(peer.address));
    if (index)
        peerBestIndex = qint32(*index);
    peerLookedUp = true;
}

// Replaces the uplink's index as the one onCoreSocket() binds to, so it has to run after that was
// set. With several such outbounds the last one's index stays, but each must pass its check.
bool Xray::bindProxyAdapters(const QJsonObject &config)
{
    std::optional<QList<InterfaceInventoryEntry>> inventory;
    for (const QJsonValue &value : config.value(QLatin1String("outbounds")).toArray()) {
        const QJsonObject outbound = value.toObject();
        if (!isProxyAdapterOutbound(outbound))
            continue;
        if (!inventory)
            inventory = environment.interfaces ? environment.interfaces() : machineInterfaceInventory();
        const std::optional<qint32> index = checkProxyAdapter(outbound, environment.ownedTap, *inventory);
        if (!index)
            return false;
        selectedInterfaceIndex = *index;
    }
    return true;
}

quint32 Xray::coreReports() const
{
    const corvel_xray_reports_v1_fn reports = environment.reportsExport ? environment.reportsExport() : core.load()->reports;
    // A core that cannot say makes every report its exports describe.
    return reports ? reports() : CORVEL_XRAY_REPORTS_SOCKETS | CORVEL_XRAY_REPORTS_PHASES;
}

// The flag lasts across starts, and loadCore() drops it when the callback export changes. A failed
// registration leaves it false, so the next start tries again.
bool Xray::registerSocketCallback()
{
    if (socketCallbackRegistered)
        return true;
    const KyCoreExports *loaded = core.load();
    if (char *error = loaded->setSocketCallback(&Xray::onCoreSocket, this)) {
        qWarning() << "[xray] socket controller registration failed";
        loaded->release(error);
        return false;
    }
    socketCallbackRegistered = true;
    ++registrations;
    return true;
}

void Xray::recordConfigShape(const QJsonObject &config, const QString &uplinkName, const QString &uplinkHumanName)
{
    XrayConfigShape shape;
    for (const QJsonValue &value : config.value(QLatin1String("outbounds")).toArray()) {
        const QJsonObject outbound = value.toObject();
        if (outbound.value(QLatin1String("protocol")).toString() != QLatin1String("vless"))
            continue;
        ++shape.vlessOutboundCount;
        const QString sendThrough = outbound.value(QLatin1String("sendThrough")).toString();
        const QJsonObject sockopt = sockoptOf(outbound);
        const QString iface = sockopt.value(QLatin1String("interface")).toString();
        shape.sendThroughPresent = !sendThrough.isEmpty();
        shape.sendThroughLoopback = QHostAddress(sendThrough).isLoopback();
        shape.socketInterfacePresent = !iface.isEmpty();
        shape.socketInterfaceMatchesChosen = iface == uplinkName || iface == uplinkHumanName;
        shape.muxEnabled = outbound.value(QLatin1String("mux")).toObject().value(QLatin1String("enabled")).toBool();
        const QJsonArray custom = sockopt.value(QLatin1String("customSockopt")).toArray();
        shape.customSocketOptionsPresent = !custom.isEmpty();
    }
    QMutexLocker lock(&mutex);
    diagnostics.recordConfigShape(shape);
}

bool Xray::startXray(const QString &config, const std::function<bool()> &refused, quint64 owner)
{
    qDebug() << "Xray::startXray()";
    // Checked before anything runs or stops: a refused document changes nothing.
    const QJsonDocument document = QJsonDocument::fromJson(config.toUtf8());
    if (!document.isObject() || !hasOnlyClientInbounds(document.object())) {
        qWarning() << "[xray] refusing a configuration with a listener the client does not build";
        return false;
    }
    // The core would open what it names; the core library refuses the rest
    // of what the client does not build.
    if (const QString field = fieldNamingAFile(document.object()); !field.isEmpty()) {
        qWarning().noquote() << "[xray] refusing a configuration that names a file or an outside list in" << field;
        return false;
    }
    // With request 5 under way, a stop or another start makes newestRequest 6 and the comparison
    // below turns true. refused may be empty and is then not asked.
    const quint64 request = ++newestRequest;
    takeTurn();
    const bool started = startInTurn(document.object(), [this, request, &refused] {
        return request != newestRequest || (refused && refused());
    }, owner);
    turn.unlock();
    return started;
}

bool Xray::startInTurn(const QJsonObject &configObject, const std::function<bool()> &superseded, quint64 owner)
{
    if (superseded())
        return false;
    // Comes before loadCore(), which may replace the exports that the old core needs for its stop.
    if (!coreStopped && !stopRunningCore())
        return false;
    const KyCoreExports *exports = loadCore();
    if (!exports)
        return false;

    const QString folder = environment.logFolder ? environment.logFolder() : Logger::serviceLogDir();
    const quint32 reports = coreReports();
    const bool coreReportsSockets = reports & CORVEL_XRAY_REPORTS_SOCKETS;
    {
        QMutexLocker lock(&mutex);
        diagnostics.setCoreReports(coreReportsSockets, reports & CORVEL_XRAY_REPORTS_PHASES);
        diagnostics.beginAttempt(folder);
    }

    const RouteTable &routes = environment.routes ? *environment.routes : RouteTable::system();
    const QPair<QString, QNetworkInterface> uplinkRoute = NetworkUtilities::defaultGatewayAndInterface(routes);
    const QNetworkInterface uplink = uplinkRoute.second;
    selectedInterfaceIndex = uplink.isValid() ? uplink.index() : 0;

    findPeerRoute(configObject);
    if (!bindProxyAdapters(configObject))
        return false;

    // The uplink is needed even when a proxy adapter was selected: outbounds that name no
    // interface leave through it.
    if (!uplink.isValid() || selectedInterfaceIndex <= 0) {
        qWarning() << "[xray] no valid uplink; refusing recursive tunnel routing";
        return false;
    }
    if (uplink.index() > 0)
        qDebug() << "[xray] using uplink interface:" << uplink.name() << "(" << uplink.index() << ")";

    // A core that shows no socket to a callback gets none: the record must
    // not count a registration that does nothing.
    if (coreReportsSockets && !registerSocketCallback())
        return false;
    {
        QMutexLocker lock(&mutex);
        diagnostics.setControllerRegistrationCalls(coreReportsSockets ? registrations.load() : 0);
    }

    const corvel_xray_setphasehandler_v1_fn setPhaseHandler =
            environment.phaseHandlerExport ? environment.phaseHandlerExport() : exports->setPhaseHandler;
    if (!setPhaseHandler)
        return false;
    // The core gets the record's current generation, read after beginAttempt(); onCoreLogLine()
    // takes the generation of a phase line from the line itself.
    setPhaseHandler(&Xray::onCoreLogLine, this, currentGeneration());
    exports->setLogHandler(&Xray::onCoreLogLine, this);

    recordConfigShape(configObject, uplink.name(), uplink.humanReadableName());
    // Left over by a run that ended without its stop.
    if (!clearCoreSocketRoutes())
        return false;
    QJsonObject routed = configObject;
    if (!routeCoreSockets(routed, uplink, uplinkRoute.first)) {
        qWarning() << "[xray] the core's sockets cannot be routed past the tunnel";
        return false;
    }
    const QByteArray coreText = coreConfigText(routed);

    // Set before configure(), so that after a failure from here on the next start or stop goes
    // through stopRunningCore(), which stops the core and takes the rules back.
    coreStopped = false;
    coreOwner = owner;
    if (char *error = exports->configure(coreText.constData())) {
        releaseError(error, "[xray] configuration failed: ");
        return false;
    }
    // A newer request that came meanwhile stops whatever starts from here on.
    if (superseded())
        return false;
    if (char *error = exports->start()) {
        releaseError(error, "[xray] failed to start: ");
        return false;
    }
    return true;
}

// The work is queued and runs on the application object's thread, not the caller's; without an
// application it is dropped.
void Xray::postToMainThread(std::function<void()> work)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void Xray::onCoreSocket(uintptr_t socket, void *context)
{
    auto *self = static_cast<Xray *>(context);
    if (!self)
        return;
    // Bound here on the calling thread, as the queued work may run after the core has used the
    // socket. The generation is read here as well, so a late record still names the attempt it
    // belongs to.
    SocketBindingObservation observation = bindSocket(qintptr(socket), self->selectedInterfaceIndex);
    observation.peerBestIdx = self->peerBestIndex;
    observation.peerLookedUp = self->peerLookedUp;
    const quint64 generation = self->currentGeneration();
    self->postToMainThread([self, observation, generation] {
        QMutexLocker lock(&self->mutex);
        self->diagnostics.recordSocketBinding(observation, generation);
    });
}

void Xray::onCoreLogLine(const char *line, void *context)
{
    auto *self = static_cast<Xray *>(context);
    if (!self)
        return;
    // A null line is classified as an empty one and gives kUnclassifiedCoreEvent.
    const QByteArrayView text = line ? QByteArrayView(line, qsizetype(std::strlen(line))) : QByteArrayView();
    if (text.startsWith(QByteArrayView(kPhaseLinePrefix))) {
        const PhaseLine phase = parsePhaseLine(text);
        // A malformed line with the phase prefix is dropped, not handed to the classifier.
        if (!phase.valid)
            return;
        // Pointers to constant texts can be kept for the queued work; the line itself is not kept.
        const char *name = phase.phase;
        const char *failureClass = phase.failureClass;
        const quint64 generation = phase.generation;
        self->postToMainThread([self, name, failureClass, generation] {
            QMutexLocker lock(&self->mutex);
            self->diagnostics.recordPhaseEvent(QLatin1String(name), QLatin1String(failureClass), generation);
        });
        return;
    }
    const char *category = classifyCoreLogLine(text);
    const quint64 generation = self->currentGeneration();
    self->postToMainThread([self, category, generation] {
        {
            QMutexLocker lock(&self->mutex);
            self->diagnostics.recordCoreEvent(QLatin1String(category), generation);
        }
        qDebug().noquote() << "[xray]" << category;
    });
}

} // namespace corvel
