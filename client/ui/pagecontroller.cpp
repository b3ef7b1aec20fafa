/*
 * Turns requests from pages into signals for the window, and answers questions that depend on the
 * servers, the settings and the tray. An error code emitted through showErrorMessage comes back to
 * this object, which emits the overload that carries text. m_drawerDepth is shared by the drawer
 * slots and keyPressEvent, where it decides whether Escape closes a drawer or goes to the page.
 */
#include "client/ui/pagecontroller.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSystemTrayIcon>

#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/settingscontroller.h"

namespace corvel {

PageController::PageController(ServersController *serversController, SettingsController *settingsController,
                               QObject *parent)
    : QObject(parent)
    , m_serversController(serversController)
    , m_settingsController(settingsController)
    , m_trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
{
    // Only the overload with a code is connected, so the text that onShowErrorMessage emits does
    // not come back here.
    connect(this, qOverload<ErrorCode>(&PageController::showErrorMessage), this,
            &PageController::onShowErrorMessage);
}

bool PageController::isStartPageVisible() const
{
    return m_serversController->getServersCount() == 0;
}

QString PageController::getPagePath(PageLoader::PageEnum page) const
{
    // The enumerator's name is the file's name, so renaming one means renaming the other. A value
    // outside the enum has no key and gives a path ending in "/.qml".
    const char *key = QMetaEnum::fromType<PageLoader::PageEnum>().valueToKey(page);
    return kPagesFolder + QLatin1String(key ? key : "") + QLatin1String(".qml");
}

void PageController::closeWindow()
{
    // This only asks for the window to be hidden; closeApplication is what ends the client.
    emit hideMainWindow();
}

void PageController::keyPressEvent(Qt::Key key)
{
    if (key != Qt::Key_Escape && key != Qt::Key_Back)
        return;
    if (m_drawerDepth == 0) {
        emit escapePressed();
        return;
    }
    // The drawer whose depth index is the current depth closes itself.
    emit closeTopDrawer();
    // Lowered after the signal, so that drawers still see their own depth while it is handled: at
    // depth 2 the second drawer closes, then the depth becomes 1.
    decrementDrawerDepth();
}

uint PageController::getInitialPageNavigationBarColor() const
{
    return m_serversController->getServersCount() > 0 ? kNavigationBarColourWithServers
                                                       : kNavigationBarColourWithoutServers;
}

void PageController::showOnStartup()
{
    if (shouldStartMinimized())
        emit hideMainWindow();
    else
        emit raiseMainWindow();
}

bool PageController::shouldStartMinimized() const
{
    // The tray is asked about on each call, so one that appears later counts from then on.
    return m_settingsController->isStartMinimizedEnabled() && canHideToTray();
}

void PageController::closeApplication()
{
    QCoreApplication::quit();
}

void PageController::setDrawerDepth(int depth)
{
    if (depth >= 0)
        m_drawerDepth = depth;
}

int PageController::incrementDrawerDepth()
{
    return ++m_drawerDepth;
}

int PageController::decrementDrawerDepth()
{
    if (m_drawerDepth > 0)
        --m_drawerDepth;
    return m_drawerDepth;
}

QString PageController::errorBanner(ErrorCode code)
{
    return errorBanner(code, errorString(code));
}

QString PageController::errorBanner(ErrorCode code, const QString &text)
{
    // What stands before the first ". " is dropped, as the banner writes the code itself. A text
    // without one is used whole.
    const qsizetype point = text.indexOf(QLatin1String(". "));
    const QString description = point >= 0 ? text.mid(point + 1) : text;
    const char *key = QMetaEnum::fromType<ErrorCode>().valueToKey(code);
    // A code 900 named SomeError would give "#error-900-someerror"; a code without a name ends in
    // the bare hyphen.
    const QString anchor = QStringLiteral("troubleshooting/error-codes/#error-%1-%2")
                               .arg(int(code))
                               .arg(QString::fromLatin1(key ? key : "").toLower());
    // One call with all three arguments replaces in a single pass, so a "%1" inside the
    // description stays as it is.
    return QStringLiteral("<a href=\"%1\" style=\"color: #FBB26A;\">ErrorCode: %2</a>. %3")
        .arg(anchor, QString::number(int(code)), description);
}

void PageController::onShowErrorMessage(ErrorCode errorCode)
{
    emit showErrorMessage(errorBanner(errorCode));
}

} // namespace corvel
