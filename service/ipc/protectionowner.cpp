#include "service/ipc/protectionowner.h"

#include <QDebug>

#include <limits>

#include "service/base/servicemachinesettings.h"

namespace corvel {

namespace {

const QString kOwnerKey = QStringLiteral("protectionOwner");
// A user id the kernel never hands out stands for "nobody".
constexpr qint64 kNobody = -1;

std::optional<quint32> storedOwner()
{
    bool ok = false;
    const qint64 owner = serviceMachineSettings().value(kOwnerKey, kNobody).toLongLong(&ok);
    if (!ok || owner < 0 || owner > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(owner);
}

bool storeOwner(std::optional<quint32> owner)
{
    platform::MachineSettings settings = serviceMachineSettings();
    return settings.setValue(kOwnerKey, owner ? qint64(*owner) : kNobody).ok();
}

} // namespace

ProtectionOwner::ProtectionOwner(Storage storage)
    : store(std::move(storage.store))
    , current(storage.load ? storage.load() : std::nullopt)
    , stored(current)
{
}

ProtectionOwner::Storage ProtectionOwner::systemStorage()
{
    return Storage { storedOwner, storeOwner };
}

bool ProtectionOwner::admit(quint32 userId)
{
    const QMutexLocker lock(&mutex);
    if (!current)
        current = userId;
    return *current == userId || userId == kRoot;
}

void ProtectionOwner::settle(bool anythingHeld, bool outlivesTheService)
{
    const QMutexLocker lock(&mutex);
    if (!anythingHeld)
        current.reset();
    const std::optional<quint32> keep = outlivesTheService ? current : std::nullopt;
    if (keep == stored)
        return;
    if (store && !store(keep)) {
        qWarning().noquote() << "The owner of the service's protection could not be stored";
        return;
    }
    stored = keep;
}

std::optional<quint32> ProtectionOwner::owner() const
{
    const QMutexLocker lock(&mutex);
    return current;
}

} // namespace corvel
