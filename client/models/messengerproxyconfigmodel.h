#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "common/core/containers.h"

namespace corvel {

// What sets one messenger proxy's settings model apart from its twin.
struct MessengerProxyKind
{
    const char *objectKey;         // the container's settings object
    int maxWorkers;
    bool fillsDefaultsOnTypedLoad; // the typed load fills empty fields as the JSON load does
    bool cleansTagOnLoad;          // the JSON load cleans the stored tag and drops a broken one
};

// The editable settings of a messenger proxy container (MTProxy, Telemt):
// one row whose roles are the settings, with what the settings page needs
// besides: defaults, secrets, a QR code of a link, and the checks and
// clean-ups of typed text. Each proxy's model is this class over its own
// settings type (MessengerProxyConfigModelOf).
class MessengerProxyConfigModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PortRole = Qt::UserRole + 1,
        SecretRole,
        TagRole,
        TgLinkRole,
        TmeLinkRole,
        IsEnabledRole,
        PublicHostRole,
        TransportModeRole,
        TlsDomainRole,
        AdditionalSecretsRole,
        WorkersModeRole,
        WorkersRole,
        NatEnabledRole,
        NatInternalIpRole,
        NatExternalIpRole,
        MaskEnabledRole,
        UseMiddleProxyRole,
        TlsEmulationRole,
        UserNameRole,
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Refuses (false) read-only roles and values the role's rule refuses.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // The container's settings written back into the container's JSON.
    QJsonObject getConfig();
    QString getTransportMode() const;
    QString getTlsDomain() const;
    QString getPublicHost() const;
    QVariantList additionalSecretsList() const;

    void setSecret(const QString &secret);
    bool validateAndSetSecret(const QString &rawSecret);
    void setPort(const QString &port);
    void setTag(const QString &tag);
    void setPublicHost(const QString &host);
    void setTransportMode(const QString &mode);
    void setTlsDomain(const QString &domain);
    void setWorkersMode(const QString &mode);
    void setWorkers(const QString &workers);
    void setNatEnabled(bool enabled);
    void setNatInternalIp(const QString &ip);
    void setNatExternalIp(const QString &ip);
    void setEnabled(bool enabled);

    void generateSecret();
    void addAdditionalSecret();
    void removeAdditionalSecret(int idx);
    // An SVG data URI; empty for an empty text or one too long for a code.
    QString generateQrCode(const QString &text) const;

    QString defaultPort() const;
    QString defaultWorkers() const;
    int maxWorkers() const;
    QString defaultTlsDomain() const;
    QString transportModeStandard() const;
    QString transportModeFakeTLS() const;
    QString workersModeAuto() const;
    QString workersModeManual() const;
    int mtProxyBotTagHexLength() const;

    bool isValidPublicHost(const QString &host) const;
    bool isPublicHostInputAllowed(const QString &text) const;
    bool isPublicHostTypingIncomplete(const QString &text) const;
    bool isValidMtProxyTag(const QString &tag) const;
    bool isMtProxyTagTypingIncomplete(const QString &text) const;
    bool isValidFakeTlsDomain(const QString &domain) const;
    bool isFakeTlsDomainTypingIncomplete(const QString &text) const;
    bool isFakeTlsDomainInputAllowed(const QString &text) const;
    QString sanitizeFakeTlsDomainFieldText(const QString &input) const;
    QString sanitizePublicHostFieldText(const QString &input) const;
    QString sanitizePortFieldText(const QString &input) const;
    QString sanitizeMtProxyTagFieldText(const QString &input) const;
    QString sanitizeOptionalIpv4FieldText(const QString &input) const;
    bool isValidOptionalIpv4(const QString &ip) const;

protected:
    MessengerProxyConfigModel(const MessengerProxyKind &kind, QObject *parent);

    // The settings' fields by role; null where this proxy has no such field.
    virtual QString *textField(int role) = 0;
    virtual bool *flagField(int role) = 0;
    virtual QStringList &additionalSecrets() = 0;
    virtual void readSettings(const QJsonObject &object) = 0;
    virtual QJsonObject settingsJson() const = 0;

    // Loads the container's JSON: its settings with empty fields filled.
    void loadContainerJson(const QJsonObject &config);
    // Fills the empty fields that have a default (port, modes, workers, user name).
    void fillDefaults();
    // Goes through setData on the one row.
    bool setRole(int role, const QVariant &value);

    const MessengerProxyKind m_kind;
    DockerContainer m_container = DockerContainer::None;

private:
    // The accessors only point at fields, so reading through them is safe.
    MessengerProxyConfigModel &fields() const { return const_cast<MessengerProxyConfigModel &>(*this); }
    std::optional<QString> acceptedText(int role, const QString &text) const;
    void announce(int role);
    QModelIndex row() const { return index(0, 0); }

    QJsonObject m_fullConfig;
};

// The model over one proxy's settings type. Both settings types name their
// common fields alike, so one set of accessors serves both; Telemt's extra
// fields are found where the type has them.
template<typename Config>
class MessengerProxyConfigModelOf : public MessengerProxyConfigModel
{
protected:
    using MessengerProxyConfigModel::MessengerProxyConfigModel;

    void loadSettings(DockerContainer container, const Config &config)
    {
        beginResetModel();
        m_container = container;
        m_config = config;
        if (m_kind.fillsDefaultsOnTypedLoad)
            fillDefaults();
        endResetModel();
    }

    QString *textField(int role) override
    {
        switch (role) {
        case PortRole: return &m_config.port;
        case SecretRole: return &m_config.secret;
        case TagRole: return &m_config.tag;
        case TgLinkRole: return &m_config.tgLink;
        case TmeLinkRole: return &m_config.tmeLink;
        case PublicHostRole: return &m_config.publicHost;
        case TransportModeRole: return &m_config.transportMode;
        case TlsDomainRole: return &m_config.tlsDomain;
        case WorkersModeRole: return &m_config.workersMode;
        case WorkersRole: return &m_config.workers;
        case NatInternalIpRole: return &m_config.natInternalIp;
        case NatExternalIpRole: return &m_config.natExternalIp;
        case UserNameRole:
            if constexpr (requires { m_config.userName; })
                return &m_config.userName;
            return nullptr;
        default: return nullptr;
        }
    }

    bool *flagField(int role) override
    {
        switch (role) {
        case IsEnabledRole: return &m_config.isEnabled;
        case NatEnabledRole: return &m_config.natEnabled;
        case MaskEnabledRole:
        case UseMiddleProxyRole:
        case TlsEmulationRole:
            if constexpr (requires { m_config.maskEnabled; }) {
                if (role == MaskEnabledRole)
                    return &m_config.maskEnabled;
                return role == UseMiddleProxyRole ? &m_config.useMiddleProxy : &m_config.tlsEmulation;
            }
            return nullptr;
        default: return nullptr;
        }
    }

    QStringList &additionalSecrets() override { return m_config.additionalSecrets; }
    void readSettings(const QJsonObject &object) override { m_config = Config::fromJson(object); }
    QJsonObject settingsJson() const override { return m_config.toJson(); }

    Config m_config;
};

} // namespace corvel
