#pragma once

#include <QAbstractListModel>
#include <QList>

#include "client/models/xrayconfigsnapshot.h"

class SecureAppSettingsRepository;

namespace corvel {

class XrayConfigModel;

// The saved snapshots of Xray server settings: a user keeps the settings
// being edited under a name, puts them back later, and passes them on as
// JSON text. The list lives in the application settings and is written
// whole after every change.
class XrayConfigSnapshotsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The settings model may be null; the calls that use it do nothing then.
    XrayConfigSnapshotsModel(SecureAppSettingsRepository *settings, XrayConfigModel *settingsModel,
                             QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void configRemoved(int index);
    void importFailed(const QString &errorMessage);
    void configApplied(int index);

public slots:
    void reload();
    void createFromCurrent(const XrayServerConfig &serverConfig);
    // Default settings (an empty port) for an index outside the list.
    XrayServerConfig applyConfig(int index) const;
    void removeConfig(int index);
    QString exportToJson(int index) const;
    // Takes one exported snapshot; false, with importFailed, for text that
    // is not a JSON object.
    bool importFromJson(const QString &jsonString);
    void createFromCurrentModel();
    void applyConfigToCurrentModel(int index);

private:
    void load();
    void save();
    void append(const XrayConfigSnapshot &snapshot);
    bool contains(int index) const;

    SecureAppSettingsRepository *m_settings;
    XrayConfigModel *m_settingsModel;
    QList<XrayConfigSnapshot> m_snapshots;
};

} // namespace corvel
