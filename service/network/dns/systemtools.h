#pragma once

#include <QString>

#include <optional>

namespace corvel {

// The system folder as the service may start programs from it: nullopt when
// it is empty, relative or longer than the system's path limit allows.
std::optional<QString> readableSystemDirectory();

// The absolute path of a system program (ipconfig) in that folder.
std::optional<QString> systemToolPath(const QString &baseName);

} // namespace corvel
