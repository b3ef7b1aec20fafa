/*
 * Loads a QML scene into its own engine and lets a test drive and inspect the window it makes.
 * load() has to come first, since until then window() and find() give null and focusedName() is
 * empty.
 */
#pragma once

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "client/ui/controllers/focuscontroller.h"
#include "tests/support/sourcepath.h"

// One scene of tests/client/ui/focus/scenes in an engine of the kind the
// client uses, with the real focus controller published as the client does.
struct FocusScene
{
    QQmlApplicationEngine engine;
    corvel::FocusController *controller = new corvel::FocusController(&engine, &engine);

    bool load(const QString &scene)
    {
        // Set before the load, so that bindings in the scene can resolve the name while its
        // objects are being created.
        engine.rootContext()->setContextProperty(QStringLiteral("FocusController"), controller);
        engine.load(QUrl::fromLocalFile(sourceFilePath(QStringLiteral("tests/client/ui/focus/scenes/") + scene)));
        if (!window())
            return false;
        window()->requestActivate();
        return QTest::qWaitForWindowActive(window());
    }

    QQuickWindow *window() const
    {
        const QList<QObject *> roots = engine.rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }

    QObject *find(const QString &name) const
    {
        QQuickWindow *root = window();
        if (!root)
            return nullptr;
        // findChild() follows QObject parents, not visual ones, so the content item is searched as
        // a second starting point.
        if (QObject *found = root->findChild<QObject *>(name))
            return found;
        return root->contentItem()->findChild<QObject *>(name);
    }

    QString focusedName() const
    {
        // An item without an objectName gives the same empty string as no focus.
        QQuickItem *item = window() ? window()->activeFocusItem() : nullptr;
        return item ? item->objectName() : QString();
    }
};
