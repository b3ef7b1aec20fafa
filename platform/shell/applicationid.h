#pragma once

#include <QString>

namespace corvel::platform {

// The identity the desktop groups this process's windows and notifications
// under. Here it is recorded; the desktop file name does the grouping.
void setCurrentProcessApplicationId(const QString &id);
QString currentProcessApplicationId();

} // namespace corvel::platform
