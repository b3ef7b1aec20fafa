#include "platform/shell/actingasuser.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

// The user's primary group and all its groups, from the user database.
Status userGroups(uid_t user, gid_t &group, std::vector<gid_t> &groups)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    const int result = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    if (result != 0)
        return Failure::system("getpwuid_r", result);
    if (!found)
        return Failure::refused("getpwuid_r", "user " + std::to_string(user) + " is not in the user database");
    group = entry.pw_gid;
    // The first call with no room tells the number; groups may change in between.
    int count = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        groups.resize(std::size_t(count));
        if (::getgrouplist(entry.pw_name, group, groups.data(), &count) >= 0) {
            groups.resize(std::size_t(count));
            return {};
        }
    }
    return Failure::system("getgrouplist", ERANGE);
}

} // namespace

ActingAsUser::ActingAsUser(quint32 userId)
{
    const uid_t user = uid_t(userId);
    if (::geteuid() == user)
        return;
    gid_t group = 0;
    std::vector<gid_t> groups;
    m_status = userGroups(user, group, groups);
    if (!m_status)
        return;

    m_ownUser = ::geteuid();
    m_ownGroup = ::getegid();
    const int ownCount = ::getgroups(0, nullptr);
    m_ownGroups.resize(std::size_t(std::max(ownCount, 0)));
    if (ownCount < 0 || ::getgroups(ownCount, m_ownGroups.data()) != ownCount) {
        m_status = Failure::system("getgroups", errno);
        return;
    }
    // Groups and group first: once the user id is the user's, they can no
    // longer be changed.
    if (::setgroups(groups.size(), groups.data()) != 0) {
        m_status = Failure::system("setgroups", errno);
        return;
    }
    if (::setegid(group) != 0) {
        m_status = Failure::system("setegid", errno);
        [[maybe_unused]] const int restored = ::setgroups(m_ownGroups.size(), m_ownGroups.data());
        return;
    }
    if (::seteuid(user) != 0) {
        m_status = Failure::system("seteuid", errno);
        [[maybe_unused]] const int restoredGroup = ::setegid(m_ownGroup);
        [[maybe_unused]] const int restoredGroups = ::setgroups(m_ownGroups.size(), m_ownGroups.data());
        return;
    }
    m_switched = true;
}

ActingAsUser::~ActingAsUser()
{
    if (!m_switched)
        return;
    // The user id first: only with it may the groups be taken back. A process
    // that cannot become itself again must not go on in between.
    if (::seteuid(m_ownUser) != 0 || ::setegid(m_ownGroup) != 0
        || ::setgroups(m_ownGroups.size(), m_ownGroups.data()) != 0)
        qFatal("cannot take back the process's own user and groups: %s", std::strerror(errno));
}

} // namespace corvel::platform
