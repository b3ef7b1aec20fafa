/*
 * Fills the server script resources with variable values and puts the result through a real
 * shell's parser and shellcheck, so that a script which breaks under an unusual value fails here.
 * The path runs through gateProblems(): it picks the container from the resource's folder,
 * collects values for the variables in the text, substitutes them and hands the checkers either a
 * shell script or the commands of a Dockerfile. Each resource is tried with default, empty and
 * longest values, and a script under a second root must fail, which shows that the gate can. The
 * remaining tests hold the shared host scripts to the container list, the Dockerfiles' base images
 * and the layout's names.
 */
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Defaults are the values the generators produce. Empty and Longest replace them, for the
// variables found in the text, by an empty string or by the widest value the variable's grammar
// admits.
enum class ValueSet { Defaults, Empty, Longest };

const QString kScriptsRoot = QStringLiteral(":/server_scripts");
// A root of its own keeps the script that has to fail out of the walk over kScriptsRoot, where
// each resource has to pass.
const QString kBrokenRoot = QStringLiteral(":/broken_server_scripts");

QString readResource(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Carriage returns go because a shell takes them as part of a word, and a backslash followed
    // by one no longer continues the line.
    return QString::fromUtf8(file.readAll()).remove('\r');
}

QStringList resourcesUnder(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // QDirIterator promises no order; sorting keeps the rows in the same order from run to run.
    paths.sort();
    return paths;
}

// The container whose variables fill a resource: its folder's, or for the
// shared host scripts any one (they use the base variables only).
DockerContainer containerOf(const QString &resource, const QString &root)
{
    // The extra 1 skips the slash after the root, so ":/server_scripts/dns/x.sh" becomes
    // "dns/x.sh" and its folder "dns". A name without a slash lies directly under the root.
    const QString relative = resource.mid(root.size() + 1);
    if (!relative.contains('/'))
        return DockerContainer::OpenVpn;
    const QString folder = relative.section('/', 0, 0);
    for (const DockerContainer container : ContainerProps::allContainers())
        if (!containerScriptFolder(container).isEmpty() && containerScriptFolder(container) == folder)
            return container;
    // A folder that belongs to no container ends here. Containers without a folder are passed over
    // in the loop, so they cannot match.
    return DockerContainer::None;
}

// The shell a resource runs with: the container's for what runs inside it,
// the POSIX shell for everything the host runs.
QString shellOf(const QString &resource, DockerContainer container)
{
    const QString file = resource.section('/', -1);
    // A file directly under the root has two slashes, as in ":/server_scripts/x.sh", and one in a
    // container's folder has three. More than two therefore means a container's own resource, and
    // a shared script that happens to bear the same file name still gets "sh".
    const bool runsInside = resource.count('/') > 2
        && (file == containerScriptName(ContainerScriptKind::ConfigureContainer)
            || file == containerScriptName(ContainerScriptKind::ContainerStartup));
    return runsInside ? containerScriptShell(container) : QStringLiteral("sh");
}

// Appends whole copies until the text is long enough and cuts off the excess: six characters asked
// for 62 are copied eleven times to 66 and cut by four. The alphabet must not be empty when the
// length is positive, or the loop would not end.
QString repeated(const QString &alphabet, int length)
{
    QString text;
    while (text.size() < length)
        text += alphabet;
    return text.left(length);
}

// The longest value each grammar admits, built from its widest characters.
QString longestValue(ScriptValueKind kind, const QString &builtIn)
{
    // Three labels of 63 characters, one of 61 and three dots make 253 characters. Index 62 is the
    // last character of a label, set to a digit so that no label ends in a hyphen or an
    // underscore.
    const QString longHost = repeated("a", 63) + "." + repeated("b-9", 63).replace(62, 1, "9") + "."
        + repeated("c_0", 63).replace(62, 1, "0") + "." + repeated("d", 61);
    // One leading character, 62 from the alphabet and a closing letter give exactly 64.
    const QString longName = "_" + repeated("Az9._-", 62) + "Z";
    const QString longPassword = repeated("Az9._~@%+=^-", 128);
    const QString hex = repeated("0123456789abcdefABCDEF", 256);
    switch (kind) {
    case ScriptValueKind::BuiltIn: return builtIn;
    case ScriptValueKind::Port: return QStringLiteral("65535");
    case ScriptValueKind::Host: return longHost;
    // Six groups of hex digits with an IPv4 tail make 45 characters, more than the 39 of eight
    // full hex groups.
    case ScriptValueKind::IpAddress: return QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255");
    case ScriptValueKind::Ipv4Address: return QStringLiteral("255.255.255.255");
    case ScriptValueKind::Number: return QStringLiteral("4294967295");
    case ScriptValueKind::NumberRange: return QStringLiteral("4294967295-4294967295");
    case ScriptValueKind::Name: return longName.left(64);
    case ScriptValueKind::Word: return "_" + repeated("Az9_-", 62) + "Z";
    case ScriptValueKind::Password: return longPassword;
    case ScriptValueKind::HexSecret: return hex;
    case ScriptValueKind::HexSecretList: return QStringList(4, hex).join(',');
    case ScriptValueKind::Base64Key: return repeated("Az9+/_-", 512) + "==";
    // The local part has 64 characters. Of the 253-character host the last 200 stay, which cuts
    // into the first label only and leaves ten of its characters, so the domain is still well
    // formed.
    case ScriptValueKind::Email: return repeated("Az9._%+-", 64) + "@" + longHost.right(200);
    case ScriptValueKind::JunkTags: return "<b 0x" + repeated("f", 4096) + "><r 99999><rc 99999><rd 99999><c><t>";
    case ScriptValueKind::Socks5Users: return "users " + longName.left(64) + ":CL:" + longPassword;
    // Here the hard case is content and not length: quotes of both kinds, command substitutions, a
    // line break and shell operators, which would take effect if a script let the shell read the
    // value as code.
    case ScriptValueKind::ConfigText:
        return QStringLiteral("push \"route 10.0.0.0 255.0.0.0\"\n# it's $(reboot) `id` ${HOME} \\ ; | & > <\n\ttab");
    }
    return {};
}

QString valueIn(const ScriptVariables &vars, const QString &name)
{
    for (const auto &[key, value] : vars)
        if (key == name)
            return value;
    return {};
}

// Default values are returned whole. For the other sets the list is built from the names that
// occur in the text, so the text must be the unfilled one.
ScriptVariables variablesFor(const QString &text, DockerContainer container, ValueSet set)
{
    ScriptVariables defaults = genBaseVars({"192.0.2.10", "admin", "secret", 22}, container, {}, {});
    const QJsonObject config{{"container", ContainerProps::containerToString(container)}};
    defaults += genProtocolVarsForContainer(container, ContainerConfig::fromJson(config));
    if (set == ValueSet::Defaults)
        return defaults;

    ScriptVariables vars;
    QSet<QString> seen;
    // The match takes the longest run of capitals, digits and underscores, so a name is not cut
    // short at a shorter one it begins with. Lower-case shell variables and the braced form do not
    // match.
    static const QRegularExpression variable(QStringLiteral("\\$[A-Z][A-Z0-9_]*"));
    for (auto it = variable.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured();
        // Set by scriptValueKind() for a name it knows, and read only after that call has returned
        // true. Unknown names get no entry.
        ScriptValueKind kind;
        if (seen.contains(name) || !scriptValueKind(name, &kind))
            continue;
        seen.insert(name);
        const QString value = set == ValueSet::Empty ? QString() : longestValue(kind, valueIn(defaults, name));
        // A value outside its grammar would make the gate test something the grammar excludes, so
        // it ends the whole run instead of failing one row. Empty values pass through the same
        // check.
        if (!isValidScriptValue(kind, value))
            qFatal("the longest value of %s breaks its own grammar", qPrintable(name));
        vars.append({name, value});
    }
    return vars;
}

// Output of a checker fed on standard input; empty when it is content.
QString complaints(const QString &program, const QStringList &arguments, const QString &text)
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return program + " did not start";
    process.write(text.toUtf8());
    // Gives the checker its end of input. Without it a program reading standard input would wait
    // for more until the time limit below.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return program + " did not finish";
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    // An empty result means success to the callers, so a checker that fails without a word still
    // has to yield some text.
    return output.isEmpty() ? program + " failed" : output;
}

// The shell's own parser goes first: -n reads the commands without running them. Shellcheck sees
// only text that parses. A shell other than bash is treated as POSIX, with dash as the parser and
// "sh" as the dialect.
QString shellComplaints(const QString &shell, const QString &text)
{
    const QString parse = complaints(shell == "bash" ? "bash" : "dash", {"-n"}, text);
    if (!parse.isEmpty())
        return parse;
    return complaints("shellcheck", {"-s", shell == "bash" ? "bash" : "sh", "-"}, text);
}

// The RUN instructions of a Dockerfile, each as one shell command.
QStringList runCommands(const QString &dockerfile)
{
    QStringList commands;
    QString pending;
    bool inRun = false;
    for (const QString &line : dockerfile.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!inRun) {
            // The exec form, RUN followed by a bracketed list, is left out because no shell reads
            // it.
            if (!trimmed.startsWith("RUN ", Qt::CaseInsensitive) || trimmed.mid(4).trimmed().startsWith('['))
                continue;
            inRun = true;
            pending = trimmed.mid(4);
        } else if (!trimmed.startsWith('#')) {
            // The backslash at the end of the line before stays in the text, so the shell joins
            // the lines itself: "RUN a && \" followed by "b" is handed over as two lines that read
            // as "a && b".
            pending += "\n" + line;
        }
        if (!trimmed.endsWith('\\')) {
            commands.append(pending);
            inRun = false;
        }
    }
    return commands;
}

// Every problem of one resource filled with one value set.
QString gateProblems(const QString &resource, const QString &root, ValueSet set)
{
    const QString file = resource.section('/', -1);
    if (file.startsWith("template."))
        return {};
    const DockerContainer container = containerOf(resource, root);
    const QString text = readResource(resource);
    // Names are looked up in the raw text and the values are put in before a Dockerfile is split,
    // so the checkers see the commands with their values in place.
    const QString filled = SshSession::replaceVars(text, variablesFor(text, container, set));
    if (file == containerScriptName(ContainerScriptKind::Dockerfile)) {
        for (const QString &command : runCommands(filled)) {
            const QString problems = shellComplaints("sh", command);
            if (!problems.isEmpty())
                return problems;
        }
        return {};
    }
    if (!file.endsWith(".sh"))
        return {};
    return shellComplaints(shellOf(resource, container), filled);
}

// For the head "for x in" and the text "for x in a b; do" the result is "a" and "b". The head is
// escaped and so matched literally; when it does not occur, the list is empty.
QStringList wordsAfter(const QString &text, const QString &loopHead)
{
    const QRegularExpression loop(QRegularExpression::escape(loopHead) + "([^;]*);");
    return loop.match(text).captured(1).split(' ', Qt::SkipEmptyParts);
}

} // namespace

// The data columns and QFETCH carry these enums through QVariant, which needs the declaration. It
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(ValueSet)
Q_DECLARE_METATYPE(corvel::SharedScriptKind)

class TestServerScripts : public QObject
{
    Q_OBJECT

private slots:
    // Checked before any row runs, because complaints() would otherwise report a tool that cannot
    // start as a problem of the script.
    void initTestCase()
    {
        for (const char *tool : {"dash", "bash", "shellcheck"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                KY_FIXTURE_UNAVAILABLE(QString("%1 is not installed").arg(tool));
    }

    void everyResourcePassesTheGate_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<ValueSet>("set");
        const QStringList resources = resourcesUnder(kScriptsRoot);
        // A lower bound on the walk: if the resources were not linked in, few or no rows would be
        // made and the gate would have nothing to fail on.
        QVERIFY(resources.size() >= 10);
        for (const QString &resource : resources) {
            const QString name = resource.mid(kScriptsRoot.size() + 1);
            QTest::addRow("%s, defaults", qPrintable(name)) << resource << ValueSet::Defaults;
            QTest::addRow("%s, empty values", qPrintable(name)) << resource << ValueSet::Empty;
            QTest::addRow("%s, longest values", qPrintable(name)) << resource << ValueSet::Longest;
        }
    }

    void everyResourcePassesTheGate()
    {
        QFETCH(QString, resource);
        QFETCH(ValueSet, set);
        const QString problems = gateProblems(resource, kScriptsRoot, set);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The same script has to pass with defaults and fail with empty values, so the failure comes
    // from the value and not from the script's other text. The existence check first tells a wrong
    // path from a result of the gate.
    void anUnquotedEmptyValueFailsTheGate()
    {
        const QString broken = kBrokenRoot + "/broken_host_script.sh";
        QVERIFY(QFile::exists(broken));
        QVERIFY(gateProblems(broken, kBrokenRoot, ValueSet::Defaults).isEmpty());
        QVERIFY(!gateProblems(broken, kBrokenRoot, ValueSet::Empty).isEmpty());
    }

    void removeAllNamesExactlyTheFamily()
    {
        const QString script = sharedScriptData(SharedScriptKind::RemoveAllContainers);

        QStringList containers;
        for (const DockerContainer container : ContainerProps::allContainers())
            if (container != DockerContainer::None)
                containers.append(ContainerProps::containerToString(container));
        // Both lists are sorted and compared whole, so a container missing from the loop fails the
        // test just as a name too many does.
        QStringList listed = wordsAfter(script, "for corvel_container in");
        listed.sort();
        containers.sort();
        QCOMPARE(listed, containers);

        // Base images the Dockerfiles build on that belong to the family.
        QStringList familyImages;
        for (const QString &resource : resourcesUnder(kScriptsRoot)) {
            if (!resource.endsWith("/Dockerfile"))
                continue;
            static const QRegularExpression from(QStringLiteral("^FROM\\s+(\\S+)"),
                                                 QRegularExpression::MultilineOption
                                                     | QRegularExpression::CaseInsensitiveOption);
            for (auto it = from.globalMatch(readResource(resource)); it.hasNext();) {
                // Cuts the tag off, so "a/b:1" and "a/b" count as one image. The pattern is
                // multi-line, which finds each FROM of a build with several stages.
                const QString image = it.next().captured(1).section(':', 0, 0);
                if (image.contains("corvel") && !familyImages.contains(image))
                    familyImages.append(image);
            }
        }
        QStringList baseImages = wordsAfter(script, "for corvel_base_image in");
        baseImages.sort();
        familyImages.sort();
        QCOMPARE(baseImages, familyImages);
    }

    void hostScriptsUseTheLayoutsNames_data()
    {
        QTest::addColumn<SharedScriptKind>("kind");
        QTest::addColumn<QStringList>("names");
        using namespace ServerLayout;
        QTest::newRow("prepare host") << SharedScriptKind::PrepareHost
                                      << QStringList{kDnsNetwork, kDnsSubnet, QString("bridge.name=") + kDnsBridge};
        // The last name holds the shell variable unexpanded, because the script forms the volume's
        // name inside its loop and is searched as text.
        QTest::newRow("remove all") << SharedScriptKind::RemoveAllContainers
                                    << QStringList{kDnsNetwork, QString("rm -rf ") + kProductFolder,
                                                   QString("$corvel_container") + kDataVolumeSuffix};
    }

    void hostScriptsUseTheLayoutsNames()
    {
        QFETCH(SharedScriptKind, kind);
        QFETCH(QStringList, names);
        const QString script = sharedScriptData(kind);
        for (const QString &name : names)
            QVERIFY2(script.contains(name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestServerScripts)
#include "tst_serverscripts.moc"
