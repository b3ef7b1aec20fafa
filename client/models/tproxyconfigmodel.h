#pragma once

#include <QJsonObject>

#include "client/models/singlerowmodel.h"
#include "common/core/containers.h"
#include "common/model/tproxyprotocolconfig.h"

namespace corvel {

// The TProxy container's settings on the service settings page and in the
// setup wizard, with the clean-ups and checks its fields apply while the
// user types. A host name, e-mail, carrier mode or secret that fails its
// check is refused and the stored one kept.
class TProxyConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    enum Roles {
        PortRole = Qt::UserRole + 1,
        HttpPortRole,
        SecretRole,
        HostnameRole,
        AcmeEmailRole,
        CarrierModeRole,
        WorkersRole,
        TgLinkRole,
        TmeLinkRole,
        IsEnabledRole,
    };

    explicit TProxyConfigModel(QObject *parent = nullptr);
    ~TProxyConfigModel() override = default;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Takes the settings as they are, without defaults.
    void updateModel(corvel::DockerContainer container, const corvel::TProxyProtocolConfig &protocolConfig);
    // Keeps the container object and reads its "tproxy" member, filling the
    // ports, carrier mode and worker count where empty.
    void updateModel(const QJsonObject &config);
    QJsonObject getConfig() const;
    corvel::TProxyProtocolConfig getProtocolConfig() const { return m_config; }

    void generateSecret();
    void setSecret(const QString &secret);
    bool validateAndSetSecret(const QString &rawSecret);
    void setPort(const QString &port);
    void setHttpPort(const QString &port);
    void setHostname(const QString &hostname);
    void setAcmeEmail(const QString &email);
    void setCarrierMode(const QString &mode);
    void setWorkers(const QString &workers);
    void setEnabled(bool enabled);

    QString getHostname() const { return m_config.hostname; }
    QString getSecret() const { return m_config.secret; }
    QString getAcmeEmail() const { return m_config.acmeEmail; }
    QString getCarrierMode() const;
    QString getWorkers() const;
    QString getPort() const;
    QString getHttpPort() const;

    QString defaultPort() const;
    QString defaultHttpPort() const;
    QString defaultWorkers() const;
    int maxWorkers() const;
    QString carrierModeHttps() const;

    bool isValidHostname(const QString &host) const;
    bool isHostnameTypingIncomplete(const QString &text) const;
    QString sanitizeHostnameFieldText(const QString &input) const;
    bool isValidAcmeEmail(const QString &email) const;
    bool isAcmeEmailTypingIncomplete(const QString &text) const;
    QString sanitizeAcmeEmailFieldText(const QString &input) const;
    bool isValidCarrierMode(const QString &mode) const;
    QString carrierModeLabel(const QString &mode) const;
    QString sanitizeWorkersFieldText(const QString &input) const;
    QString sanitizePortFieldText(const QString &input) const;

private:
    void store(QString &field, const QString &value, int role);

    DockerContainer m_container = DockerContainer::None;
    TProxyProtocolConfig m_config;
    QJsonObject m_containerJson;
};

} // namespace corvel
