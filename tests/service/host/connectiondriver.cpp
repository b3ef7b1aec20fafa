/*
 * Carries out text commands given as a list of words and answers each with a JSON object, driving
 * a real connection controller whose VpnConnection lives on a worker thread. Option commands
 * install protocol defaults, store commands fill the driver's own repositories, and the connect,
 * wait, disconnect and tick commands act on the connection and then wait for its signals. Signal
 * handlers append states and errors to lists that are not cleared between commands, so a command
 * remembers a position in them and looks only at what came after. Options and a server must
 * therefore be given before the connect that is to use them.
 */
#include "connectiondriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QThread>

#include "client/connection/connectioncontroller.h"
#include "client/connection/ikev2/ikev2protocol.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/vpnconnection.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "common/model/serverconfigtype.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "tests/support/eventwait.h"

using namespace corvel;

namespace {

QString stateName(Vpn::ConnectionState state)
{
    // valueToKey gives null for a value outside the enum, which becomes an empty name rather than
    // a failure.
    return QString::fromLatin1(QMetaEnum::fromType<Vpn::ConnectionState>().valueToKey(state));
}

// Malformed input is not reported: it decodes to an empty object, whose fields then read as empty
// strings, 0 or false.
QJsonObject decoded(const QString &base64)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(base64.toLatin1())).object();
}

// A settings folder of the driver's own, set before the store opens it.
QString sandboxedSettings(const QTemporaryDir &folder)
{
    // setPath works for the whole process but only on QSettings objects made afterwards. The plain
    // QSettings() objects that run() creates are therefore covered as well as the store, on
    // platforms that honour the path for their native format.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    return folder.path();
}

} // namespace

// Member order matters here: members are built from top to bottom and destroyed in reverse. The
// folder must exist before the path is set, the path before the store, and the store before the
// repositories that keep a pointer to it.
struct ConnectionDriver::Parts
{
    QTemporaryDir settingsFolder;
    // Initialised by a call for its side effect: the redirection has to happen between creating
    // the folder and constructing the store.
    QString settingsPath = sandboxedSettings(settingsFolder);
    SecureQSettings store { QStringLiteral("KestrelYard Driver"), QStringLiteral("Connection"),
                            std::make_shared<MemoryCredentialStore>() };
    SecureServersRepository servers { &store };
    SecureAppSettingsRepository settings { &store };
    QThread worker;
    // A raw pointer, because the worker's finished signal deletes this object in its own thread
    // instead of a member destructor doing it here.
    VpnConnection *vpn = new VpnConnection(&servers, &settings);
    ConnectionController controller { &servers, &settings, vpn };
    // Only ever appended to, so a size taken now stays a usable starting index for later scans.
    QList<Vpn::ConnectionState> states;
    QList<int> errors;
    QString lastServerId;
    // The liveness watch's hand, once xray-options asked for it.
    std::shared_ptr<LivenessTicker> ticker;
    // The latest totals the ticker reported, overwritten each time. judgedTotals below is
    // separate: it holds the totals that came with the last judgement.
    CarriedBytes carried;
    int judgements = 0;
    int unanswered = 0;
    int asking = 0;
    int questions = 0;
    int questionsEnded = 0;
    int answers = 0;
    CarriedBytes judgedTotals;
    // Index in states where the current attempt begins; vpn-wait and liveness-tick report from
    // here.
    qsizetype connectFrom = 0;
    qsizetype errorsAtConnect = 0;
    static constexpr int kErrorFollowsStateMs = 2000;

    Parts()
    {
        QObject::connect(&controller, &ConnectionController::connectionStateChanged,
                         [this](Vpn::ConnectionState state) { states << state; });
        // With the controller as context, an error emitted on the worker thread is queued to the
        // controller's thread. The list is thus filled while events are served, which is why an
        // error can arrive later than its state.
        QObject::connect(vpn, &VpnConnection::vpnProtocolError, &controller,
                         [this](ErrorCode error) { errors << int(error); });
        vpn->moveToThread(&worker);
        // The deferred delete is carried out as the thread finishes, so no running event loop is
        // needed afterwards.
        QObject::connect(&worker, &QThread::finished, vpn, &QObject::deleteLater);
        worker.start();
    }
    ~Parts()
    {
        // Both calls must come before the members go: wait() returns only after the thread has
        // ended and vpn is deleted, while the repositories it points to still exist. Destroying a
        // QThread that is still running would abort the process.
        worker.quit();
        worker.wait();
    }

    // Waits for one of the states, serving the events that bring them.
    bool waitFor(const QList<Vpn::ConnectionState> &wanted, qsizetype from, int waitMs)
    {
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            // Every state recorded since the starting index counts, not just the latest, so one
            // that was passed through quickly is still found. The scan comes before the deadline
            // check, so a wait of 0 succeeds if the state is already there.
            for (qsizetype i = from; i < states.size(); ++i) {
                if (wanted.contains(states.at(i)))
                    return true;
            }
            if (deadline.hasExpired())
                return false;
            corvel::test::waitForEvents(50);
        }
    }

    // Waits until the condition holds, serving the events that bring it.
    static bool waitUntil(const std::function<bool()> &condition, int waitMs)
    {
        QDeadlineTimer deadline(waitMs);
        // The condition is tested before the deadline, so it is looked at once more after the last
        // round of events.
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            corvel::test::waitForEvents(10);
        }
        return true;
    }

    // Creates the ticker on the first call and hands out the same one afterwards. The signals are
    // thus connected once, and repeated xray-options commands do not make the counters count
    // double.
    std::shared_ptr<LivenessTicker> manualTicker()
    {
        if (!ticker) {
            ticker = std::make_shared<LivenessTicker>();
            QObject::connect(ticker.get(), &LivenessTicker::carried, &controller, [this](quint64 sent, quint64 received) {
                carried = { sent, received };
            });
            QObject::connect(ticker.get(), &LivenessTicker::judged, &controller,
                             [this](int unansweredIntervals, int askingIntervals, quint64 sent, quint64 received) {
                                 // liveness-tick waits on this count rather than on the values,
                                 // since two judgements in a row may carry the same numbers.
                                 ++judgements;
                                 unanswered = unansweredIntervals;
                                 asking = askingIntervals;
                                 judgedTotals = { sent, received };
                             });
            QObject::connect(ticker.get(), &LivenessTicker::asked, &controller, [this] { ++questions; });
            QObject::connect(ticker.get(), &LivenessTicker::questionEnded, &controller, [this](bool answered) {
                ++questionsEnded;
                answers += answered ? 1 : 0;
            });
        }
        return ticker;
    }

    // The connection thread reports its Error state before the error that
    // caused it; a report waits, bounded, for that error to cross over too.
    void awaitErrorOfErrorState(qsizetype errorsBefore)
    {
        // Costs nothing unless the newest state is Error, as only then is an error expected to
        // follow.
        if (states.isEmpty() || states.constLast() != Vpn::Error)
            return;
        QDeadlineTimer deadline(kErrorFollowsStateMs);
        // Any error beyond the count at the start of the attempt ends the wait: with errorsBefore
        // 2, a list of 3 returns at once and a list of 2 waits up to kErrorFollowsStateMs.
        while (errors.size() == errorsBefore && !deadline.hasExpired())
            corvel::test::waitForEvents(50);
    }

    // Only the states are cut at the given index; "errors" lists everything since the driver's
    // parts were made. "state" is asked from the VpnConnection itself, so it need not equal the
    // last entry of "states".
    QJsonObject report(const QString &command, bool ok, qsizetype from) const
    {
        QJsonArray seen;
        for (qsizetype i = from; i < states.size(); ++i)
            seen << stateName(states.at(i));
        QJsonArray numbers;
        for (const int error : errors)
            numbers << error;
        return { { "cmd", command },
                 { "ok", ok },
                 { "states", seen },
                 { "state", stateName(vpn->connectionState()) },
                 { "errors", numbers },
                 { "lastError", int(controller.getLastConnectionError()) } };
    }
};

ConnectionDriver::ConnectionDriver() = default;
ConnectionDriver::~ConnectionDriver() = default;

// The two prefixes let through more than run() knows: "vpn-pause" is accepted here, and run() then
// answers it with "ok" false.
bool ConnectionDriver::handles(const QString &command)
{
    return command == QLatin1String("xray-options") || command == QLatin1String("openvpn-options")
        || command == QLatin1String("server-add") || command.startsWith(QLatin1String("ikev2-"))
        || command == QLatin1String("split-sites") || command == QLatin1String("kill-switch")
        || command.startsWith(QLatin1String("vpn-")) || command == QLatin1String("liveness-tick");
}

QJsonObject ConnectionDriver::run(const QStringList &words)
{
    // Built on the first command, whatever it is, which also redirects the settings and starts the
    // worker. It then stays until the driver is destroyed, so commands share one state.
    if (!parts)
        parts = std::make_unique<Parts>();
    // value() gives an empty string for a missing word, so an empty list ends in the "ok" false
    // reply at the bottom, and missing arguments need no check.
    const QString command = words.value(0);
    if (command == QLatin1String("xray-options")) {
        const QJsonObject given = decoded(words.value(1));
        // Starts from the defaults so that fields not set here keep their values. The strings
        // below are overwritten even when their key is absent, and then become empty.
        XrayProtocol::Options options = XrayProtocol::defaultOptions();
        options.endpoints.checkHost = given.value("checkHost").toString();
        options.endpoints.faviconHost = given.value("faviconHost").toString();
        options.endpoints.traceHost = given.value("traceHost").toString();
        options.endpoints.traceAddress = given.value("traceAddress").toString();
        options.endpoints.secondTraceAddress = given.value("secondTraceAddress").toString();
        options.probeOptions.checkHost = options.endpoints.checkHost;
        options.probeOptions.extraCaCertificates = QSslCertificate::fromPath(given.value("caFile").toString());
        options.probeOptions.recordFolder = given.value("recordsFolder").toString();
        options.recordsFolder = given.value("recordsFolder").toString();
        options.rulesFilePath = given.value("rulesFile").toString();
        // Without this flag there may be no ticker, and liveness-tick answers "ok" false straight
        // away.
        if (given.value("manualLiveness").toBool())
            options.liveness.ticker = parts->manualTicker();
        XrayProtocol::setDefaultOptions(options);
        // An absent mode leaves the stored one as it was, so it carries over from an earlier
        // command.
        if (const QString mode = given.value("trafficMode").toString(); !mode.isEmpty())
            QSettings().setValue(QStringLiteral("KestrelYardV4/trafficMode"), mode);
        // "ok" tells whether at least one certificate was loaded; the options are installed either
        // way.
        return { { "cmd", command }, { "ok", !options.probeOptions.extraCaCertificates.isEmpty() } };
    }
    if (command == QLatin1String("openvpn-options")) {
        const QJsonObject given = decoded(words.value(1));
        OpenVpnProtocol::Defaults defaults;
        defaults.endpoints.checkHost = given.value("checkHost").toString();
        defaults.endpoints.faviconHost = given.value("faviconHost").toString();
        defaults.endpoints.traceHost = given.value("traceHost").toString();
        defaults.endpoints.traceAddress = given.value("traceAddress").toString();
        defaults.endpoints.secondTraceAddress = given.value("secondTraceAddress").toString();
        defaults.options.checkHost = defaults.endpoints.checkHost;
        defaults.options.extraCaCertificates = QSslCertificate::fromPath(given.value("caFile").toString());
        defaults.options.recordFolder = given.value("recordsFolder").toString();
        // These two intervals are fixed here and cannot be set from the command.
        defaults.options.roundPauseMs = 50;
        defaults.options.watchdogIntervalMs = 100;
        defaults.lifecycleFolder = given.value("recordsFolder").toString();
        // An absent "timeoutMs" is passed on as 0.
        defaults.timeoutMs = given.value("timeoutMs").toInt();
        OpenVpnProtocol::setDefaults(defaults);
        // The window's traffic mode decides whether an OpenVPN server runs alone or under the Xray underlay.
        if (const QString mode = given.value("trafficMode").toString(); !mode.isEmpty())
            QSettings().setValue(QStringLiteral("KestrelYardV4/trafficMode"), mode);
        return { { "cmd", command }, { "ok", !defaults.options.extraCaCertificates.isEmpty() } };
    }
    if (command == QLatin1String("ikev2-options")) {
        Ikev2Protocol::setDefaultOptions(Ikev2Protocol::Options());
        return { { "cmd", command }, { "ok", true } };
    }
    if (command == QLatin1String("server-add")) {
        const QJsonObject record = decoded(words.value(1));
        const QString id = parts->servers.addServer(QString(), record, getConfigType(record));
        // vpn-connect takes no id and uses this one, so each further server-add changes the
        // target.
        parts->lastServerId = id;
        return { { "cmd", command }, { "ok", !id.isEmpty() }, { "id", id } };
    }
    if (command == QLatin1String("kill-switch")) {
        // Only the exact word "on" enables it; anything else, or no word, disables it.
        parts->settings.setKillSwitchEnabled(words.value(1) == QLatin1String("on"));
        return { { "cmd", command }, { "ok", true } };
    }
    if (command == QLatin1String("split-sites")) {
        QVariantMap sites;
        // Sites are the map's keys with an empty value, so a site named twice is stored once.
        for (const QString &site : words.mid(1))
            sites.insert(site, QString());
        parts->settings.setVpnSites(RouteMode::VpnOnlyForwardSites, sites);
        parts->settings.setRouteMode(RouteMode::VpnOnlyForwardSites);
        parts->settings.setSitesSplitTunnelingEnabled(true);
        return { { "cmd", command }, { "ok", parts->settings.isSitesSplitTunnelingEnabled() } };
    }
    // Taken before the command acts, so states reported while it runs are counted and older ones
    // are not.
    const qsizetype from = parts->states.size();
    if (command == QLatin1String("vpn-wait")) {
        QList<Vpn::ConnectionState> wanted;
        const QMetaEnum names = QMetaEnum::fromType<Vpn::ConnectionState>();
        // keyToValue gives -1 for an unknown name instead of rejecting the command.
        for (const QString &name : words.mid(2))
            wanted << Vpn::ConnectionState(names.keyToValue(name.toLatin1().constData()));
        // Looks back to the start of the attempt: if Connected was recorded before this command
        // came, the wait ends at once.
        const bool seen = parts->waitFor(wanted, parts->connectFrom, words.value(1).toInt());
        parts->awaitErrorOfErrorState(parts->errorsAtConnect);
        return parts->report(command, seen, parts->connectFrom);
    }
    if (command == QLatin1String("vpn-connect")) {
        // The marks move before the checks below, so even a refused attempt hides the previous
        // attempt's states from later waits.
        parts->connectFrom = from;
        parts->errorsAtConnect = parts->errors.size();
        const QString id = parts->lastServerId;
        const ErrorCode possible = parts->controller.checkConnectionPossibility(id);
        if (possible != ErrorCode::NoError) {
            // "refused" tells a rejected attempt from one that ran out of time, which also has
            // "ok" false but lacks this key.
            QJsonObject refused = parts->report(command, false, from);
            refused.insert("refused", int(possible));
            return refused;
        }
        const ErrorCode opened = parts->controller.openConnection(id);
        if (opened != ErrorCode::NoError) {
            QJsonObject refused = parts->report(command, false, from);
            refused.insert("refused", int(opened));
            return refused;
        }
        // The last attempt's end may still be on its way (its Error comes
        // after its Disconnected): this attempt's outcome is the one after
        // its own Connecting, and later waits count from there.
        QDeadlineTimer deadline(words.value(1).toInt());
        // One deadline covers both waits: of 5000 ms, a Connecting that takes 1200 leaves 3800 for
        // the outcome.
        const bool started = parts->waitFor({ Vpn::Connecting }, from, int(deadline.remainingTime()));
        if (started) {
            // Ends without a bounds check because waitFor has just found a Connecting at or after
            // this index. With from 5 and the states Disconnected, Error, Connecting from there,
            // it stops at 7, and the old Error at 6 is not taken for this attempt's outcome.
            while (parts->states.at(parts->connectFrom) != Vpn::Connecting)
                ++parts->connectFrom;
        }
        // Error ends the attempt as well as Connected, so "ok" means that an outcome came, not
        // that the tunnel is up.
        const bool ended = started
            && parts->waitFor({ Vpn::Connected, Vpn::Error }, parts->connectFrom, int(qMax<qint64>(0, deadline.remainingTime())));
        parts->awaitErrorOfErrorState(parts->errorsAtConnect);
        // Reports from the earlier index, so the leftover states skipped above still show.
        return parts->report(command, ended, from);
    }
    if (command == QLatin1String("liveness-tick")) {
        const int waitMs = words.value(1).toInt();
        // A missing threshold is -1, which a total of 0 already exceeds, so that direction sets no
        // condition.
        const qint64 sentAbove = words.size() > 2 ? words.value(2).toLongLong() : -1;
        const qint64 receivedAbove = words.size() > 3 ? words.value(3).toLongLong() : -1;
        QJsonObject reply = parts->report(command, false, parts->connectFrom);
        if (!parts->ticker)
            return reply;
        // The interval ends once the traffic made for it was reported and
        // the questions asked so far have their answers, or went without.
        const bool reported = Parts::waitUntil(
            [&] {
                return qint64(parts->carried.sent) > sentAbove && qint64(parts->carried.received) > receivedAbove
                    && parts->questionsEnded == parts->questions;
            },
            waitMs);
        // Read just before the tick, so an earlier judgement is not mistaken for this one, and one
        // delivered during the emit still counts.
        const int judgements = parts->judgements;
        emit parts->ticker->tick();
        // The tick is sent even if the traffic was not reported in time, but its judgement is then
        // not waited for and the numbers below may be from an earlier one. Each wait has the full
        // waitMs, so the command can take twice that.
        const bool judged = reported && Parts::waitUntil([&] { return parts->judgements > judgements; }, waitMs);
        reply = parts->report(command, judged, parts->connectFrom);
        reply.insert("reported", reported);
        reply.insert("unanswered", parts->unanswered);
        reply.insert("asking", parts->asking);
        reply.insert("questions", parts->questions);
        reply.insert("answers", parts->answers);
        // Those that ended without an answer; a question asked in this very
        // interval is still under way.
        reply.insert("unansweredQuestions", parts->questionsEnded - parts->answers);
        // Cast because QJsonValue takes signed 64-bit integers, not unsigned ones.
        reply.insert("sent", qint64(parts->judgedTotals.sent));
        reply.insert("received", qint64(parts->judgedTotals.received));
        return reply;
    }
    if (command == QLatin1String("vpn-disconnect")) {
        parts->controller.disconnectByUser();
        // Only a Disconnected reported after this command began counts, so one left from an
        // earlier attempt does not satisfy the wait.
        const bool ended = parts->waitFor({ Vpn::Disconnected }, from, words.value(1).toInt());
        return parts->report(command, ended, from);
    }
    // Reached by any command no branch above took, including unknown ones with an accepted prefix.
    return { { "cmd", command }, { "ok", false } };
}
