#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include "common/core/containers.h"
#include "common/model/xrayprotocolconfig.h"

namespace corvel {

// The editable server settings of an Xray container: one row whose roles are
// the fields of the settings, the option lists and suggested values the
// pages offer, and the checks of what was typed. It tells whether the edits
// differ from what was loaded; invalid values are kept and only reported.
class XrayConfigModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY hasUnsavedChangesChanged)

public:
    explicit XrayConfigModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void hasUnsavedChangesChanged();

public slots:
    void updateModel(DockerContainer container, const XrayProtocolConfig &protocolConfig);
    // The edited configuration. Once the server settings differ from the
    // loaded ones, the client part no longer fits them and is dropped for
    // good: the configuration builder makes a new one.
    XrayProtocolConfig getProtocolConfig();
    bool isServerSettingsEqual() const;
    bool hasUnsavedChanges() const;
    void resetToDefaults();
    // Puts a saved set of server settings in place of the edited one; the
    // loaded configuration stays the reference, so a difference shows as
    // unsaved changes.
    void applyServerConfig(const XrayServerConfig &serverConfig);

public:
    Q_INVOKABLE QStringList flowOptions() const;
    Q_INVOKABLE QStringList securityOptions() const;
    Q_INVOKABLE QStringList transportOptions() const;
    Q_INVOKABLE QStringList fingerprintOptions() const;
    Q_INVOKABLE QStringList alpnOptions() const;
    Q_INVOKABLE QStringList xhttpModeOptions() const;
    Q_INVOKABLE QStringList xhttpUplinkMethodOptions() const;
    Q_INVOKABLE QStringList xhttpSessionPlacementOptions() const;
    Q_INVOKABLE QStringList xhttpSeqPlacementOptions() const;
    Q_INVOKABLE QStringList xhttpUplinkDataPlacementOptions() const;
    Q_INVOKABLE QStringList xPaddingPlacementOptions() const;
    Q_INVOKABLE QStringList xPaddingMethodOptions() const;

    // Hints and placeholders of the pages.
    Q_INVOKABLE QString mkcpDefaultTti() const;
    Q_INVOKABLE QString mkcpDefaultUplinkCapacity() const;
    Q_INVOKABLE QString mkcpDefaultDownlinkCapacity() const;
    Q_INVOKABLE QString mkcpDefaultReadBufferSize() const;
    Q_INVOKABLE QString mkcpDefaultWriteBufferSize() const;
    Q_INVOKABLE QString portDefault() const;
    Q_INVOKABLE QString sniDefault() const;
    Q_INVOKABLE QString xhttpHostDefault() const;
    Q_INVOKABLE QString xhttpUplinkChunkSizeDefault() const;
    Q_INVOKABLE QString scMaxEachPostBytesMinDefault() const;
    Q_INVOKABLE QString scMaxEachPostBytesMaxDefault() const;
    Q_INVOKABLE QString scMinPostsIntervalMsMinDefault() const;
    Q_INVOKABLE QString scMinPostsIntervalMsMaxDefault() const;
    Q_INVOKABLE QString scStreamUpServerSecsMinDefault() const;
    Q_INVOKABLE QString scStreamUpServerSecsMaxDefault() const;
    Q_INVOKABLE QString xPaddingKeyDefault() const;
    Q_INVOKABLE QString xPaddingHeaderDefault() const;
    Q_INVOKABLE QString xPaddingBytesMinDefault() const;
    Q_INVOKABLE QString xPaddingBytesMaxDefault() const;

    Q_INVOKABLE bool isValidHost(const QString &host) const;
    Q_INVOKABLE bool isValidSni(const QString &sni) const;
    Q_INVOKABLE bool isValidPath(const QString &path) const;
    // One message per failing check, in the order of the page's fields.
    Q_INVOKABLE QStringList validationErrors() const;

private:
    // Runs a change and tells the page when it flipped the unsaved state.
    template<typename Change>
    void changeTracked(Change change);

    DockerContainer m_container = DockerContainer::None;
    XrayProtocolConfig m_current;
    XrayProtocolConfig m_saved;
};

} // namespace corvel
