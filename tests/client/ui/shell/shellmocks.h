#pragma once

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include <memory>

#include "tests/support/sourcepath.h"

// The recording stand-ins of the window shell's controllers (ShellMocks.qml),
// published under the names the window uses, except those in `keep`, which
// the caller publishes itself. Empty on failure, with the reason in `error`.
inline std::unique_ptr<QObject> publishShellMocks(QQmlEngine *engine, const QStringList &keep = {},
                                                  QString *error = nullptr)
{
    QQmlComponent component(engine,
                            QUrl::fromLocalFile(sourceFilePath(QStringLiteral("tests/client/ui/shell/ShellMocks.qml"))));
    std::unique_ptr<QObject> mocks(component.create());
    if (!mocks) {
        if (error)
            *error = component.errorString();
        return mocks;
    }
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("ShellMocks"), mocks.get());
    const std::pair<const char *, const char *> names[] = {
        { "ConnectionController", "connection" }, { "PageController", "pages" },
        { "ServersUiController", "servers" },     { "ServersModel", "serversModel" },
        { "SettingsController", "settings" },     { "InstallController", "install" },
        { "SystemController", "system" },         { "SubscriptionUiController", "subscription" },
    };
    for (const auto &[name, property] : names) {
        if (!keep.contains(QLatin1String(name)))
            context->setContextProperty(QString::fromLatin1(name), mocks->property(property).value<QObject *>());
    }
    return mocks;
}
