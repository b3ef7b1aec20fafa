#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include "platform/system/processelevation.h"

namespace corvel::platform {

// Starts a program detached (it is no child of the caller), as the given
// user with that user's groups, in the folder, with exactly the environment
// given. Answers 0 once the program runs, else the errno that stopped it.
int startDetachedAsUser(const QString &program, const QStringList &arguments, const QString &folder,
                        const ProcessCredentials &user, const QByteArrayList &environment);

} // namespace corvel::platform
