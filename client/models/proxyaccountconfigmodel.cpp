/*
 * Holds one proxy account as a single editable row. Derived models load it through loadAccount and
 * read it back through account(), with the edits made by setData in between. An empty user name is
 * replaced by the fallback name on loading.
 */
#include "client/models/proxyaccountconfigmodel.h"

namespace corvel {

ProxyAccountConfigModel::ProxyAccountConfigModel(QString fallbackUserName, QObject *parent)
    : SingleRowModel(parent), m_fallbackUserName(std::move(fallbackUserName))
{
}

QVariant ProxyAccountConfigModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    switch (role) {
    case PortRole: return m_account.port;
    // Still needed after a load has filled the name, because an edit can empty it again; the
    // fallback is then only shown, and the stored name stays empty.
    case UsernameRole: return m_account.userName.isEmpty() ? m_fallbackUserName : m_account.userName;
    case PasswordRole: return m_account.password;
    default: return {};
    }
}

bool ProxyAccountConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    switch (role) {
    case PortRole: m_account.port = value.toString(); break;
    case UsernameRole: m_account.userName = value.toString(); break;
    case PasswordRole: m_account.password = value.toString(); break;
    default: return false;
    }
    rowChanged(role);
    return true;
}

QHash<int, QByteArray> ProxyAccountConfigModel::roleNames() const
{
    return {{PortRole, "port"}, {UsernameRole, "username"}, {PasswordRole, "password"}};
}

void ProxyAccountConfigModel::loadAccount(DockerContainer container, const ProxyAccountSettings &account)
{
    beginResetModel();
    m_container = container;
    m_account = account;
    // Written into the account itself, so account() returns the fallback name even if the user
    // edits nothing.
    if (m_account.userName.isEmpty())
        m_account.userName = m_fallbackUserName;
    endResetModel();
}

} // namespace corvel
