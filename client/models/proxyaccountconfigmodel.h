#pragma once

#include "client/models/singlerowmodel.h"
#include "common/core/containers.h"
#include "common/model/proxyaccountsettings.h"

namespace corvel {

// The account of a file or proxy container (port, user name, password) as
// the service settings page edits it; what is stored is what is returned.
class ProxyAccountConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    enum Roles { PortRole = Qt::UserRole + 1, UsernameRole, PasswordRole };

    // fallbackUserName: what an empty user name shows and is loaded as;
    // empty for none.
    ProxyAccountConfigModel(QString fallbackUserName, QObject *parent);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    void loadAccount(DockerContainer container, const ProxyAccountSettings &account);
    const ProxyAccountSettings &account() const { return m_account; }

private:
    const QString m_fallbackUserName;
    DockerContainer m_container = DockerContainer::None;
    ProxyAccountSettings m_account;
};

} // namespace corvel
