/*
 * Qt Test cases for the Utils helpers, the errno texts and the IPv6 block list. A slot whose name
 * ends in `_data` fills a table, and the slot without that ending runs once per row and reads it
 * with QFETCH. Process lookup and console events are checked first against in-memory doubles, then
 * against real children running /bin/sleep, so a Unix system is needed. The path test swaps in a
 * message handler that collects log lines in g_messages.
 */
#include <QTest>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

#include "common/utils/errnotext.h"
#include "common/utils/ipv6blocklist.h"
#include "common/utils/utils.h"
#include "tests/doubles/platform/system/inmemoryprocesslist.h"
#include "platform/system/signalconsolecontrol.h"
#include "tests/doubles/platform/system/inmemoryprocesslist.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Keeps the arguments of the last call and signals nobody. With `answer` set to false it returns a
// failure carrying EPERM, so the caller's failure path runs without needing a process that refuses
// signals.
class RecordingConsole : public ConsoleControl
{
public:
    platform::Status sendEvent(qint64 processId, ConsoleEvent event) override
    {
        lastProcessId = processId;
        lastEvent = event;
        return answer ? platform::Status() : platform::Failure::system("killpg", EPERM);
    }
    qint64 lastProcessId = 0;
    // Starts as CtrlBreak because the test sends CtrlC first: the comparison can only pass if
    // sendEvent really stored the event.
    ConsoleEvent lastEvent = ConsoleEvent::CtrlBreak;
    bool answer = true;
};

// Global because a Qt message handler is a plain function and has no object to keep state in.
// Clear it before each capture, since all rows run in one process.
QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void jsonFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("object") << R"({"a":1})" << QJsonObject { { "a", 1 } };
        QTest::newRow("surrounded by blanks") << " \n\t{\"a\": \"b\"}\r\n " << QJsonObject { { "a", "b" } };
        // An array is valid JSON but no object, so it ends up as the same empty object as broken
        // text. The result alone does not tell the two apart.
        QTest::newRow("array") << "[1,2]" << QJsonObject();
        QTest::newRow("invalid") << "{\"a\":" << QJsonObject();
        QTest::newRow("empty") << "" << QJsonObject();
        QTest::newRow("plain text") << "vpn://abc" << QJsonObject();
    }
    void jsonFromString()
    {
        QFETCH(QString, text);
        QFETCH(QJsonObject, expected);
        QCOMPARE(Utils::jsonFromString(text), expected);
    }

    void jsonToStringRoundTrip()
    {
        const QJsonObject object { { "b", QJsonArray { 1, "x" } }, { "a", "ü" } };
        QCOMPARE(Utils::jsonToString(object, QJsonDocument::Compact), QStringLiteral(R"({"a":"ü","b":[1,"x"]})"));
        QCOMPARE(Utils::jsonFromString(Utils::jsonToString(object, QJsonDocument::Indented)), object);
    }

    void verifyJsonString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("object") << "{\"a\":[1]}" << true;
        QTest::newRow("array") << "[]" << true;
        QTest::newRow("cut off") << "{\"a\":" << false;
        QTest::newRow("empty") << "" << false;
    }
    void verifyJsonString()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The helper returns a text that is empty exactly when the input parses, so emptiness is
        // compared with the flag.
        QCOMPARE(Utils::verifyJsonString(text).isEmpty(), valid);
    }

    void fromBase64Url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dash and underscore") << "Pj4-Pz8_" << ">>>???";
        // Decodes to the bytes C3 A9 3E 3F. C3 A9 is é in UTF-8, so the row also pins how the
        // decoded bytes become text.
        QTest::newRow("dash, no trailing =") << "w6k-Pw" << "é>?";
        QTest::newRow("no trailing =") << "aGk" << "hi";
        QTest::newRow("padded") << "aGk=" << "hi";
        QTest::newRow("characters outside the alphabet skipped") << "a G*k" << "hi";
        QTest::newRow("empty") << "" << "";
    }
    void fromBase64Url()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Utils::fromBase64Url(text), expected);
    }

    void executable()
    {
        QVERIFY(Utils::executable("openvpn", true).startsWith(QCoreApplication::applicationDirPath() + "/openvpn"));
        QVERIFY(Utils::executable("openvpn", false).startsWith("openvpn"));
    }

    void getRandomString_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative") << -4 << 0;
    }
    void getRandomString()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        const QString text = Utils::getRandomString(length);
        QCOMPARE(text.size(), expected);
        // The * instead of + lets the empty results of the zero and negative rows match too.
        QVERIFY(QRegularExpression("^[A-Za-z0-9]*$").match(text).hasMatch());
    }

    void getRandomStringUsesTheWholeAlphabet()
    {
        const QString text = Utils::getRandomString(20000);
        // 62 is 26 + 26 letters and 10 digits. With 20000 draws each character is expected about
        // 322 times, so a missing one points to a gap in the alphabet, not to bad luck.
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 62);
        QVERIFY(Utils::getRandomString(32) != Utils::getRandomString(32));
    }

    void processIsRunningOnASnapshot_data()
    {
        // The errno the list could not be read with, 0 when it was read.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same name") << 0 << "KestrelYard-service.exe" << true;
        QTest::newRow("other letter case") << 0 << "kestrelyard-SERVICE.EXE" << true;
        QTest::newRow("absent") << 0 << "openvpn.exe" << false;
        QTest::newRow("part of a name") << 0 << "KestrelYard" << false;
        QTest::newRow("empty name") << 0 << "" << false;
        // The same name is found when the list can be read, so a false answer can also mean that
        // the list could not be read.
        QTest::newRow("no snapshot") << ENOENT << "KestrelYard-service.exe" << false;
        QTest::newRow("list unreadable") << EACCES << "KestrelYard-service.exe" << false;
    }
    void processIsRunningOnASnapshot()
    {
        QFETCH(int, failure);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        const InMemoryProcessList processes(failure != 0 ? platform::Result<QStringList>(platform::Failure::system("opendir /proc", failure))
                                                         : platform::Result<QStringList>(QStringList { "init", "KestrelYard-service.exe" }));
        QCOMPARE(Utils::processIsRunning(name, processes), expected);
    }

    void processIsRunningFindsARealChild()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The random part keeps other processes on the machine from matching. At 16 characters the
        // name is also one longer than the 15 Linux keeps in a process's comm field, so a lookup
        // by that field alone would miss it.
        const QString name = QStringLiteral("KyProbe-%1").arg(Utils::getRandomString(8));
        const QString path = dir.filePath(name);
        // QFile::copy takes the permissions along, which leaves the copy executable.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));

        QVERIFY(!Utils::processIsRunning(name));
        ky::test::TestProcess child;
        child.start(path, { "30" });
        QVERIFY(child.waitForStarted());
        QVERIFY(Utils::processIsRunning(name.toUpper()));
        QVERIFY(Utils::processIsRunning(name.toLower()));
        QVERIFY(!Utils::processIsRunning(path)); // a name, not a path
        child.kill();
        // Waiting reaps the child. Until then a killed process stays in the process list as a
        // zombie, and the last check could still find it.
        QVERIFY(child.waitForFinished());
        QVERIFY(!Utils::processIsRunning(name));
    }

    void sendConsoleCtrlEventGoesThroughTheConsole()
    {
        RecordingConsole console;
        // The console passed in takes the event, so no process 42 has to exist.
        QVERIFY(Utils::sendConsoleCtrlEvent(42, ConsoleEvent::CtrlC, console));
        QCOMPARE(console.lastProcessId, 42);
        QCOMPARE(console.lastEvent, ConsoleEvent::CtrlC);
        console.answer = false;
        QVERIFY(!Utils::sendConsoleCtrlEvent(42, ConsoleEvent::CtrlBreak, console));
    }

    void sendConsoleCtrlEventStopsARealChild()
    {
        ky::test::TestProcess child;
        // A group of its own, as a console of its own, so only the child is hit.
        ky::test::dieWithTest(child, [] { ::setpgid(0, 0); });
        child.start(QStringLiteral("/bin/sleep"), { "30" });
        QVERIFY(child.waitForStarted());
        QVERIFY(Utils::sendConsoleCtrlEvent(child.processId(), ConsoleEvent::CtrlC));
        // Five seconds is far below the 30 the child sleeps, so finishing in time cannot be its
        // normal end.
        QVERIFY(child.waitForFinished(5000));
        // QProcess reports CrashExit for a process ended by a signal, which shows that the event
        // did it.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QVERIFY(!Utils::sendConsoleCtrlEvent(child.processId(), ConsoleEvent::CtrlC)); // gone
        // For kill(), 0 means the caller's own group and -1 nearly every process it may signal, so
        // ids like these have to be refused before any signal goes out.
        QVERIFY(!Utils::sendConsoleCtrlEvent(0, ConsoleEvent::CtrlC));
        QVERIFY(!Utils::sendConsoleCtrlEvent(-1, ConsoleEvent::CtrlBreak));

        // The refusal names the call that found no such process.
        const platform::Status sent = SignalConsoleControl().sendEvent(child.processId(), ConsoleEvent::CtrlC);
        QVERIFY(!sent);
        QCOMPARE(sent.failure().call(), std::string("getpgid"));
        QCOMPARE(sent.failure().errorNumber(), ESRCH);
    }

    void initializePath_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("created");
        QTest::newRow("existing folder") << "" << true;
        QTest::newRow("missing parents") << "a/b/c" << true;
        // `file` is a regular file the test creates in the temporary folder, so no folder can be
        // made beneath it.
        QTest::newRow("below a file") << "file/sub" << false;
    }

    void initializePath()
    {
        QFETCH(QString, relative);
        QFETCH(bool, created);
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = relative.isEmpty() ? dir.path() : dir.filePath(relative);

        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        const bool result = Utils::initializePath(path);
        // Restored before the comparisons: a failing QCOMPARE returns from the slot at once and
        // would leave the capturing handler installed for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(result, created);
        QCOMPARE(QFileInfo(path).isDir(), created);
        // Compares the whole list, so success must stay silent and a failure must log exactly one
        // line.
        QCOMPARE(g_messages, created ? QStringList() : QStringList { QStringLiteral("Cannot initialize path: '%1'").arg(path) });
    }

    void programPaths()
    {
        const QString folder = QCoreApplication::applicationDirPath();
        QCOMPARE(Utils::openVpnExecutable(), folder + "/openvpn");
        QCOMPARE(Utils::tun2socksExecutable(), folder + "/tun2socks");
        QCOMPARE(Utils::wireGuardServiceExecutable(), folder + "/wireguard/wireguard-service");
    }

    void errorText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("known") << ENOENT << "No such file or directory";
        // No errno has this number, so the C library's fallback text is expected. Both rows use
        // glibc's English wording.
        QTest::newRow("no message") << 987654 << "Unknown error 987654";
    }

    void errorText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ErrnoText::errorText(code), text);
        // Set directly before the call, since other library calls in between may change errno.
        errno = code;
        QCOMPARE(ErrnoText::lastErrorText(), text);
    }

    void ipv6BlockListOrder()
    {
        // The comparison covers the order too. 2000::/4 and 3000::/4 together make up 2000::/3,
        // the global unicast range, and fc00::/7 holds the unique local addresses.
        QCOMPARE(ipv6BlockList(), (QStringList { "fc00::/7", "2000::/4", "3000::/4" }));
    }
};

// Creates a QCoreApplication, which applicationDirPath() needs; the APPLESS variant would not.
QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
