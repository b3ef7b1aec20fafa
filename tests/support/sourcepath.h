#pragma once

#include <QString>
#include <QtGlobal>

// Files kept beside the tests are found through the source folder CTest names
// in the environment, so no absolute path is compiled into a test and the
// compiler cache serves every checkout of the project.
inline QString sourceRoot()
{
    const QString root = qEnvironmentVariable("KY_SOURCE_DIR");
    if (root.isEmpty())
        qFatal("KY_SOURCE_DIR is not set: run the test through ctest");
    return root;
}

inline QString sourceFilePath(const QString &relative)
{
    return sourceRoot() + u'/' + relative;
}
