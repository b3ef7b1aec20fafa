import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"

// The root of the page interface: a page stack above a tab bar. The window
// creates it hidden and without input, so no page is ever shown or used;
// what stays live are the handlers below, which act through the window's
// popups and drawers (hostWindow) and the page controller.
PageType {
    id: root

    objectName: "pageStart"

    // The window whose question drawer asks before a backup is restored.
    property var hostWindow: null
    // The backup waiting for the user's answer, and the number of the
    // question it belongs to: only that question's first answer counts.
    property var pendingBackup: null
    property int restoreQuestion: 0

    readonly property alias tabBarStackView: pageStack
    readonly property alias tabBar: tabs

    visible: false
    enabled: false

    // Clears the stack and shows the page as its only one.
    function goToTabBarPage(page) {
        pageStack.clear(StackView.Immediate)
        pageStack.push(PageController.getPagePath(page), {}, StackView.Immediate)
    }

    function goToPage(page, slide) {
        pageStack.push(PageController.getPagePath(page), {},
                             slide ? StackView.PushTransition : StackView.Immediate)
    }

    // The last page is never popped: the window hides instead.
    function closePage() {
        if (pageStack.depth <= 1) {
            PageController.closeWindow()
            return
        }
        pageStack.pop(StackView.Immediate)
    }

    function goToStartPage() {
        while (pageStack.depth > 1)
            pageStack.pop(StackView.Immediate)
    }

    function showHomePage() {
        ServersUiController.processedServerId = ServersUiController.defaultServerId
        tabs.setCurrentIndex(0)
        goToTabBarPage(PageEnum.PageHome)
    }

    // A settings backup replaces every server and setting: it is restored
    // only once the user agreed in the window.
    function askToRestore(data) {
        pendingBackup = data
        const question = ++restoreQuestion
        if (!hostWindow) {
            dropBackup(question)
            return
        }
        hostWindow.showQuestionDrawer(
            "Restore settings from this backup? Your servers and settings will be replaced.", "",
            "Restore", "Cancel",
            function() { restoreBackup(question) },
            function() { dropBackup(question) },
            function() { dropBackup(question) })
    }

    function restoreBackup(question) {
        if (question !== restoreQuestion || pendingBackup === null)
            return
        const data = pendingBackup
        pendingBackup = null
        PageController.showBusyIndicator(true)
        SettingsController.restoreAppConfigFromData(data)
        PageController.showBusyIndicator(false)
    }

    function dropBackup(question) {
        if (question === restoreQuestion)
            pendingBackup = null
    }

    Component.onCompleted: {
        if (PageController.isStartPageVisible())
            goToTabBarPage(PageEnum.PageSetupWizardStart)
        else
            showHomePage()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackViewType {
            id: pageStack
            objectName: "tabBarStackView"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        TabBarType {
            id: tabs
            Layout.fillWidth: true

            TabImageButtonType {
                objectName: "homeTab"
                text: qsTr("Home")
                image: "qrc:/images/app/icon.svg"
                onClicked: root.showHomePage()
            }
            TabImageButtonType {
                objectName: "shareTab"
                text: qsTr("Share")
                image: "qrc:/images/controls/copy.svg"
                onClicked: {
                    ServersUiController.processedServerId = ServersUiController.defaultServerId
                    root.goToTabBarPage(PageEnum.PageShare)
                }
            }
            TabImageButtonType {
                objectName: "settingsTab"
                text: qsTr("Settings")
                image: "qrc:/images/controls/settings.svg"
                onClicked: root.goToTabBarPage(PageEnum.PageSettings)
            }
        }
    }

    Connections {
        target: PageController

        function onGoToPage(page, slide) { root.goToPage(page, slide) }
        function onGoToStartPage() { root.goToStartPage() }
        function onGoToPageHome() { root.showHomePage() }
        function onGoToPageSettings() { root.goToTabBarPage(PageEnum.PageSettings) }
        function onGoToPageViewConfig() { root.goToPage(PageEnum.PageSetupWizardViewConfig, true) }
        function onGoToPageSettingsServerServices() { root.goToPage(PageEnum.PageSettingsServerServices, true) }
        function onClosePage() { root.closePage() }
    }

    Connections {
        target: ImportController

        function onRestoreAppConfig(data) { root.askToRestore(data) }
        function onImportErrorOccurred(errorCode, goToPageHome) {
            PageController.showErrorMessage(errorCode)
            if (goToPageHome)
                root.showHomePage()
        }
    }

    Connections {
        target: SettingsController

        function onRestoreBackupFinished() {
            PageController.showNotificationMessage(qsTr("Settings restored from backup file"))
            PageController.goToPageHome()
        }
        function onLoggingStateChanged() {
            if (SettingsController.isLoggingEnabled)
                PageController.showNotificationMessage(
                    qsTr("Logging is enabled. Logs are switched off and deleted after 14 days."))
        }
        function onLoggingDisableByWatcher() {
            PageController.showNotificationMessage(
                qsTr("Logging was switched off after 14 days and the logs were deleted."))
        }
    }

    // Installer outcomes that change pages of this stack.
    Connections {
        target: InstallController

        function onRemoveServerFinished(finishedMessage) {
            PageController.showNotificationMessage(finishedMessage)
            if (ServersModel.rowCount() > 0)
                root.goToTabBarPage(PageEnum.PageSettingsServersList)
            else
                root.goToTabBarPage(PageEnum.PageSetupWizardStart)
        }
        function onInstallServerFinished(finishMessage) {
            PageController.showNotificationMessage(finishMessage)
            root.showHomePage()
        }
        function onUpdateContainerFinished(message, closePage) {
            PageController.showNotificationMessage(message)
            // Never the last page: that would hide the window.
            if (closePage && pageStack.depth > 1)
                pageStack.pop(StackView.Immediate)
        }
    }
}
