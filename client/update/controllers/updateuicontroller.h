#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvel {

class UpdateController;

// The window's handle on the self-update, published as "UpdateController".
// Without a controller every read is empty or false and every call does
// nothing.
class UpdateUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version NOTIFY updateFound)
    Q_PROPERTY(QString releaseInfoText READ releaseInfoText NOTIFY updateFound)
    Q_PROPERTY(QString description READ description NOTIFY updateFound)
    Q_PROPERTY(QStringList tags READ tags NOTIFY updateFound)
    Q_PROPERTY(QStringList newFeatures READ newFeatures NOTIFY updateFound)
    Q_PROPERTY(QStringList improvements READ improvements NOTIFY updateFound)
    Q_PROPERTY(QStringList bugFixes READ bugFixes NOTIFY updateFound)
    Q_PROPERTY(int updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(bool isStoreUpdate READ isStoreUpdate CONSTANT)
    Q_PROPERTY(bool isCheckRunning READ isCheckRunning NOTIFY isCheckRunningChanged)
    Q_PROPERTY(QVariantMap kyStatus READ kyStatus NOTIFY kyStatusChanged)

public:
    explicit UpdateUiController(UpdateController *updateController, QObject *parent = nullptr);

    QString version() const;
    // The version, with the release date when it has one.
    QString releaseInfoText() const;
    QString description() const;
    QStringList tags() const;
    QStringList newFeatures() const;
    QStringList improvements() const;
    QStringList bugFixes() const;
    int updateState() const;
    bool isStoreUpdate() const { return false; }
    bool isCheckRunning() const;
    QVariantMap kyStatus() const;

    // True only when the installer started; the window then quits.
    Q_INVOKABLE bool launchKyUpdate(const QString &language);

signals:
    void updateFound();
    void updateNotFound();
    void updateCheckFailed();
    void updateStateChanged();
    void isCheckRunningChanged();
    void kyStatusChanged();

public slots:
    void checkForUpdates();
    void update();
    void install();
    void retry();

private:
    QPointer<UpdateController> m_updateController;
};

} // namespace corvel
