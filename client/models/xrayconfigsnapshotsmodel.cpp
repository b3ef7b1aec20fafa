/*
 * Keeps a list of Xray settings snapshots as a Qt list model and stores the whole list as one JSON
 * array in the application settings. Adding, importing and removing change the list in memory
 * first and then save it, while load() rebuilds it from the store. Snapshots can be taken from the
 * settings model and applied back to it. Rows are addressed by index, and indexes without a
 * snapshot are turned away by contains().
 */
#include "client/models/xrayconfigsnapshotsmodel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "client/models/xrayconfigmodel.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

namespace {

enum Role { ConfigIdRole = Qt::UserRole + 1, ConfigNameRole, ConfigDateRole };

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// settings must be valid already here, since load() reads from it at once; settingsModel may be
// null, which turns the two methods that use it into no-ops. No reset signals are needed, as no
// view can be attached yet.
XrayConfigSnapshotsModel::XrayConfigSnapshotsModel(SecureAppSettingsRepository *settings,
                                                   XrayConfigModel *settingsModel, QObject *parent)
    : QAbstractListModel(parent), m_settings(settings), m_settingsModel(settingsModel)
{
    load();
}

int XrayConfigSnapshotsModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return int(m_snapshots.size());
}

QVariant XrayConfigSnapshotsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !contains(index.row()))
        return {};
    const XrayConfigSnapshot &snapshot = m_snapshots.at(index.row());
    switch (role) {
    case ConfigIdRole:
        return snapshot.id;
    case ConfigNameRole:
        return snapshot.displayName;
    case ConfigDateRole:
        // For display only; a snapshot with an invalid date shows an empty string.
        return snapshot.createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    default:
        return {};
    }
}

QHash<int, QByteArray> XrayConfigSnapshotsModel::roleNames() const
{
    return { { ConfigIdRole, "configId" }, { ConfigNameRole, "configName" }, { ConfigDateRole, "configDate" } };
}

void XrayConfigSnapshotsModel::reload()
{
    // load() emits no model signals itself, so its caller has to wrap it in a reset.
    beginResetModel();
    load();
    endResetModel();
}

void XrayConfigSnapshotsModel::createFromCurrent(const XrayServerConfig &serverConfig)
{
    XrayConfigSnapshot snapshot;
    snapshot.id = newId();
    snapshot.displayName = XrayConfigSnapshot::labelOf(serverConfig);
    snapshot.createdAt = QDateTime::currentDateTime();
    snapshot.serverConfig = serverConfig;
    append(snapshot);
}

XrayServerConfig XrayConfigSnapshotsModel::applyConfig(int index) const
{
    // An index out of range gives default-constructed settings, not an error.
    return contains(index) ? m_snapshots.at(index).serverConfig : XrayServerConfig();
}

void XrayConfigSnapshotsModel::removeConfig(int index)
{
    if (!contains(index))
        return;
    // Qt needs the announcement before the list changes and the end call after it, or attached
    // views lose track of the rows.
    beginRemoveRows(QModelIndex(), index, index);
    m_snapshots.removeAt(index);
    endRemoveRows();
    save();
    // Sent after saving, so receivers find the store up to date. The index is the former row:
    // after removing row 1 of three, the old row 2 is now row 1.
    emit configRemoved(index);
}

QString XrayConfigSnapshotsModel::exportToJson(int index) const
{
    if (!contains(index))
        return {};
    // Writes a single snapshot as an object, the form importFromJson() accepts.
    return QString::fromUtf8(QJsonDocument(m_snapshots.at(index).toJson()).toJson(QJsonDocument::Indented));
}

bool XrayConfigSnapshotsModel::importFromJson(const QString &jsonString)
{
    // The JSON reader refuses documents nested too deep, so no text makes it
    // recurse without bound.
    const QJsonDocument document = QJsonDocument::fromJson(jsonString.toUtf8());
    // The text must be one JSON object; broken JSON and an array, even one of snapshots, are both
    // refused.
    if (!document.isObject()) {
        emit importFailed(QCoreApplication::translate("XrayConfigSnapshotsModel", "Invalid JSON format"));
        return false;
    }
    XrayConfigSnapshot snapshot = XrayConfigSnapshot::fromJson(document.object());
    // An id in the text is kept and not compared with those in the list; only a missing one is
    // generated.
    if (snapshot.id.isEmpty())
        snapshot.id = newId();
    if (snapshot.displayName.isEmpty())
        snapshot.displayName = XrayConfigSnapshot::labelOf(snapshot.serverConfig);
    // Replaces the date from the text, so the list shows when the snapshot was imported.
    snapshot.createdAt = QDateTime::currentDateTime();
    append(snapshot);
    return true;
}

void XrayConfigSnapshotsModel::createFromCurrentModel()
{
    if (m_settingsModel)
        createFromCurrent(m_settingsModel->getProtocolConfig().serverConfig);
}

void XrayConfigSnapshotsModel::applyConfigToCurrentModel(int index)
{
    if (!m_settingsModel)
        return;
    const XrayServerConfig serverConfig = applyConfig(index);
    // Only a snapshot that names a port holds settings worth applying.
    if (!serverConfig.port.isEmpty())
        m_settingsModel->applyServerConfig(serverConfig);
}

void XrayConfigSnapshotsModel::load()
{
    // Cleared before the early return, so an empty store gives an empty list.
    m_snapshots.clear();
    const QByteArray stored = m_settings->xraySavedConfigs();
    if (stored.isEmpty())
        return;
    // Text that is not a JSON array yields an empty array and so no rows.
    const QJsonArray array = QJsonDocument::fromJson(stored).array();
    for (const QJsonValue &element : array)
        m_snapshots.append(XrayConfigSnapshot::fromJson(element.toObject()));
}

void XrayConfigSnapshotsModel::save()
{
    QJsonArray array;
    // std::as_const keeps the loop from detaching the implicitly shared list.
    for (const XrayConfigSnapshot &snapshot : std::as_const(m_snapshots))
        array.append(snapshot.toJson());
    m_settings->setXraySavedConfigs(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void XrayConfigSnapshotsModel::append(const XrayConfigSnapshot &snapshot)
{
    // The new row's index is the size before appending: with two snapshots it is 2.
    const int row = int(m_snapshots.size());
    beginInsertRows(QModelIndex(), row, row);
    m_snapshots.append(snapshot);
    endInsertRows();
    save();
}

bool XrayConfigSnapshotsModel::contains(int index) const
{
    return index >= 0 && index < m_snapshots.size();
}

} // namespace corvel
