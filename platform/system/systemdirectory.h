#pragma once

#include <QString>

namespace corvel {

// The folder of the system's own programs (ipconfig...).
// System programs are started by absolute path from here, never through an
// environment variable or a bare name. Here it is the stand-in layout's
// "system32" folder beside the service program; tests point it elsewhere.
class SystemDirectory
{
public:
    static QString path();
    // An empty path returns to the default.
    static void setPath(const QString &path);
    // The program's absolute path in that folder.
    static QString program(const QString &baseName);
};

} // namespace corvel
