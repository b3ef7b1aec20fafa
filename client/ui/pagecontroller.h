#pragma once

#include <QObject>

namespace corvel {

// What the native side asks of the window's pages. For now only the raising
// and hiding of the main window at start-up and when another start of the
// client wants it in front.
class PageController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starting minimised needs the autostart entry and its setting, which
    // the settings controller owns; until then the window always shows.
    Q_INVOKABLE bool shouldStartMinimized() const { return false; }
    Q_INVOKABLE void showOnStartup();

signals:
    void raiseMainWindow();
    void hideMainWindow();
};

} // namespace corvel
