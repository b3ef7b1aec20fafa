#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QTimer;
class SecureAppSettingsRepository;

namespace corvel {

class KyUpdater;

// Owns the self-updater: starts automatic update checks from a one-second
// poll while the user has the client in front of them, and turns the
// updater's status callback into `kyStatusChanged`. Automatic checks repeat
// five minutes after an outcome and one minute after a failed check, and
// stop while an update is available or ready. GUI thread only.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kCurrentVersion = QStringLiteral("5.0.2.323");
    static constexpr int kPollIntervalMs = 1000;
    static constexpr qint64 kRetryAfterFailureMs = 60000;
    static constexpr qint64 kRecheckAfterOutcomeMs = 300000;

    // What the poll reads besides the updater. The product reads the
    // application's state and a monotonic clock and polls from a timer;
    // tests give their own and run the poll themselves.
    struct Environment
    {
        std::function<qint64()> now;
        std::function<Qt::ApplicationState()> applicationState;
        bool pollTimer = true;

        static Environment product();
    };

    explicit UpdateController(SecureAppSettingsRepository *settings, QObject *parent = nullptr);
    // Takes `updater` over as a child.
    UpdateController(SecureAppSettingsRepository *settings, KyUpdater *updater, Environment environment,
                     QObject *parent = nullptr);

    QString version() const { return m_version; }
    QString releaseDate() const { return m_releaseDate; }
    QString description() const { return m_description; }
    QStringList tags() const { return m_tags; }
    QStringList newFeatures() const { return m_newFeatures; }
    QStringList improvements() const { return m_improvements; }
    QStringList bugFixes() const { return m_bugFixes; }
    int updateState() const { return m_updateState; }
    bool isCheckRunning() const { return m_isCheckRunning; }

    // The updater's status map.
    QVariantMap status() const;
    // Hands over to the verified installer; the caller quits on true.
    bool launchKyUpdate(const QString &language);

    KyUpdater *updater() const { return m_updater; }

    // Starts the poll and follows the application's activation, and polls
    // once now. A check's first request sets up TLS, which must not hold up
    // the window's first frame, so the window calls this once that frame is
    // out.
    void startAutomaticChecks();

signals:
    void updateFound();
    void updateNotFound();
    void updateCheckFailed();
    void updateStateChanged();
    void updateCheckRunningChanged();
    void kyStatusChanged();

public slots:
    // The user's own check: marked manual, so the window reports its outcome.
    void checkForUpdates();
    void startUpdate();
    // The window hands over through launchKyUpdate; this stays without effect.
    void installUpdate();

    // One tick of the automatic check.
    void poll();
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    void onUpdaterStatus();
    bool autoCheckEnabled() const;

    SecureAppSettingsRepository *m_settings;
    KyUpdater *m_updater;
    Environment m_environment;
    bool m_automaticChecksStarted = false;

    QString m_version;
    QString m_releaseDate;
    QString m_description;
    QStringList m_tags;
    QStringList m_newFeatures;
    QStringList m_improvements;
    QStringList m_bugFixes;
    int m_updateState = 0;
    bool m_isCheckRunning = false;

    qint64 m_nextAutoCheckAt = 0;
    bool m_autoCheckStarted = false;
    bool m_autoCheckPending = false;
};

} // namespace corvel
