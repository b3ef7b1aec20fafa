#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

#include "platform/browser/browserruntime.h"

class QIODevice;

namespace corvel::installer {

class MessagePump;

namespace checkout_probe {
constexpr int compatible = 0;
constexpr int runtimeUnusable = 42;
constexpr int wrongThread = 43;
constexpr int dataFolderFailed = 44;
constexpr int windowFailed = 45;
constexpr int initializationFailed = 46;
constexpr int wrongArguments = 64;

// The oldest runtime the checkout window works with: here the runtime is Qt
// WebEngine, which reports its Chromium's version, and the checkout window is
// built for Qt WebEngine 6.4 and later, which carries Chromium 102.
inline constexpr char minimumVersion[] = "102.0.0.0";
inline constexpr char windowTitle[] = "KYVPN private payment initialization check";
} // namespace checkout_probe

struct CheckoutProbeTiming
{
    // An initialisation still unfinished after this long has timed out.
    std::chrono::milliseconds limit { 44999 };
    // The longest single wait for events.
    std::chrono::milliseconds pumpWait { 100 };
};

// Whether the embedded browser runtime can host the checkout window: without
// arguments the runtime's version alone; with "--initialize" a private,
// script-less controller on a hidden window, its site data cleared. Prints
// one JSON line to the output and answers the exit code.
class CheckoutProbe
{
public:
    CheckoutProbe(platform::BrowserRuntime &runtime, MessagePump &pump, QIODevice &output);

    void setTiming(const CheckoutProbeTiming &timing) { m_timing = timing; }
    // Where the private data folder is made; the temporary folder by default.
    void setTemporaryFolder(const QString &folder) { m_temporaryFolder = folder; }
    // Whether the probe runs with administrator rights; the process's own by default.
    void setElevated(bool elevated) { m_elevated = elevated; }

    // No argument, or "--initialize" alone.
    static bool acceptsArguments(const QList<QByteArray> &arguments);
    // The arguments after the program name, as given.
    int run(const QList<QByteArray> &arguments);

private:
    int initialize();
    bool runtimeIsCompatible();
    void writeLine(const QByteArray &line);

    platform::BrowserRuntime &m_runtime;
    MessagePump &m_pump;
    QIODevice &m_output;
    CheckoutProbeTiming m_timing;
    QString m_temporaryFolder;
    bool m_elevated;
};

} // namespace corvel::installer
