import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../lib/KyInformation.js" as KyInformation
import "../lib/KyConnectRules.js" as KyConnectRules

// The window's surface: the title strip, the header, the page column chosen
// by kyPage, the checkout, the resize handles and the busy indicator. The
// window makes it beside its first frame, which shows the start skeleton
// instead. It reads the window's texts, state and functions from the window
// ("root") and the account script's parts by their ids there.
Item {
    id: shellSurface

    // What the window's height follows.
    readonly property real kyContentHeight: chrome.height + 30 + header.implicitHeight + 10
                                            + pageColumn.implicitHeight
    readonly property Item kyCheckoutPage: checkoutPage

    KyWindowChrome {
        id: chrome
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        targetWindow: root
        ink: root.kyInk
        minimizeLabel: root.kyTr("最小化")
        closeLabel: root.kyTr("关闭")
    }

    Control {
        id: surface
        anchors.top: chrome.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        leftPadding: 18
        rightPadding: 18
        topPadding: 12
        bottomPadding: 18
        enabled: !root.kyBusy
        font.family: root.kyFontFamily
        font.pixelSize: 14

        contentItem: ColumnLayout {
            spacing: 10

            RowLayout {
                id: header
                Layout.fillWidth: true
                implicitHeight: 44
                spacing: 8

                KyBrandWordmark {
                    ink: root.kyInk
                    accent: root.kyAccent
                }
                Item {
                    Layout.fillWidth: true
                }
                AbstractButton {
                    objectName: "headerLanguage"
                    visible: root.kyPage !== "checkout"
                    implicitHeight: 36
                    implicitWidth: languageRow.implicitWidth + 12
                    // The chevron is a text of its own: beside words of
                    // another script's font a mirrored line does not turn it.
                    contentItem: Item {
                        Row {
                            id: languageRow
                            anchors.centerIn: parent
                            spacing: 8
                            Text {
                                objectName: "headerLanguageName"
                                text: root.kyLanguageNames[Math.max(0, root.kyLanguageCodes.indexOf(
                                                                        root.kyLanguagePreference))]
                                textFormat: Text.PlainText
                                font.family: root.kyFontFamily
                                font.pixelSize: 13
                                color: root.kyMuted
                            }
                            Text {
                                objectName: "headerLanguageChevron"
                                // Forward: pointing the reading way, left where the layout mirrors.
                                text: root.kyDirected("\u203A")
                                textFormat: Text.PlainText
                                font.family: root.kyFontFamily
                                font.pixelSize: 13
                                color: root.kyMuted
                            }
                        }
                    }
                    onClicked: root.kyOpenLanguagePage()
                }
                KyButton {
                    id: headerButton
                    objectName: "headerButton"
                    readonly property bool kyBack: root.kyPage !== "home"
                    implicitWidth: 88
                    implicitHeight: 36
                    text: kyBack ? "返回" : "设置"
                    // Room for the back chevron at the line's start; the
                    // word stays in the middle either way.
                    leftPadding: kyBack ? 24 : 12
                    rightPadding: kyBack ? 24 : 12
                    onActivated: root.kyHeaderButtonActivated()
                    Text {
                        objectName: "headerBackChevron"
                        visible: headerButton.kyBack
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        // Back: pointing to the line's start, right where the layout mirrors.
                        text: root.kyDirected("\u2039")
                        textFormat: Text.PlainText
                        font: headerButton.font
                        color: root.kyInk
                    }
                }
            }

            // The kill switch's kept block, said on every page and in every
            // state (signed out, restoring, on another page), with the
            // user's disconnect that lifts it; the home page's own line and
            // button say it while nothing else runs there.
            ColumnLayout {
                objectName: "killSwitchBanner"
                Layout.fillWidth: true
                spacing: 6
                visible: kyAccount.kyConnectFlow.kyBlockHeld
                         && !(root.kyPage === "home" && kyAccount.kyConnectFlow.kyKillSwitchHolds)
                KyText {
                    objectName: "killSwitchBannerText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.kyTr(kyAccount.kyConnectFlow.kyHeldWords)
                    color: root.kyDanger
                    font.weight: Font.DemiBold
                }
                KyButton {
                    objectName: "killSwitchBannerDisconnect"
                    Layout.fillWidth: true
                    text: KyConnectRules.texts.disconnect
                    onActivated: kyAccount.kyConnectFlow.kyDisconnectHeldBlock()
                }
            }

            Flickable {
                id: pageFlick
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: root.kyPage !== "checkout"
                contentHeight: pageColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: KyScrollBar { id: pageScrollBar }

                // Every page opens at its top, whichever page it came from.
                Connections {
                    target: root
                    function onKyPageChanged() { pageFlick.contentY = 0 }
                }

                Column {
                    id: pageColumn
                    objectName: "pageColumn"
                    // The scroll bar has a lane of its own, on the side the
                    // layout puts it: it never covers a row.
                    readonly property real kyScrollLane: pageScrollBar.width + 4
                    x: pageScrollBar.mirrored ? kyScrollLane : 0
                    width: pageFlick.width - kyScrollLane
                    spacing: 10

                    // Home while signed out: the sign-in form.
                    KySignInForm {
                        objectName: "signInForm"
                        width: parent.width
                        visible: root.kyPage === "home" && !root.kySignedIn
                        account: kyAccount
                    }

                    // Home: the plan, the connect button and the location once
                    // signed in; the status lines in either case.
                    Column {
                        id: homePage
                        objectName: "homePage"
                        width: parent.width
                        spacing: 10
                        visible: root.kyPage === "home"

                        KyConnectionIndicator {
                            objectName: "homeConnectButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            // Signed out too while the kill switch's block is
                            // kept (its disconnect lifts it), or while a kept
                            // session's connection is restored before it is checked.
                            visible: root.kySignedIn || kyAccount.kyConnectFlow.kyKillSwitchHolds
                                     || kyAccount.kyConnectFlow.kyUncheckedSessionConnects
                            connected: ConnectionController.isConnected
                            busy: ConnectionController.isConnectionInProgress || kyAccount.kyPhase !== "idle"
                            interactive: !root.kyBusy
                            motionEnabled: root.visible
                            accent: root.kyAccent
                            label: root.kyTr(kyAccount.kyConnectFlow.kyMainButtonLabel)
                            onClicked: root.kyConnectButtonActivated()
                        }
                        KyText {
                            objectName: "homeStateText"
                            width: parent.width
                            visible: root.kySignedIn || kyAccount.kyConnectFlow.kyKillSwitchHolds
                                     || kyAccount.kyConnectFlow.kyUncheckedSessionConnects
                            horizontalAlignment: Text.AlignHCenter
                            text: root.kyTr(kyAccount.kyConnectFlow.kyStateLine)
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        KyText {
                            objectName: "homeErrorLine"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            visible: text.length > 0
                            text: root.kyTr(root.kyError)
                            color: root.kyDanger
                            maximumLineCount: 4
                            elide: Text.ElideRight
                        }
                        KyButton {
                            objectName: "homeRetryStop"
                            width: parent.width
                            visible: kyAccount.kyDisconnectRetryReady
                            text: "重试断开"
                            onActivated: kyAccount.kyRetryStop()
                        }
                        KyText {
                            objectName: "homeNoticeLine"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            visible: text.length > 0
                            text: root.kyTr(root.kyNotice)
                            color: root.kyAccent
                        }
                        KyPlanEntry {
                            objectName: "homePlanEntry"
                            width: parent.width
                            visible: root.kySignedIn
                            text: "我的套餐"
                            detail: root.kyPlanSummary
                            attention: root.kyPlanNeedsRenewal
                            onActivated: root.kyOpenPlanPage()
                        }
                        KyMenuChoice {
                            objectName: "homeLocation"
                            width: parent.width
                            visible: root.kySignedIn
                            text: "线路"
                            description: kyLocations.kyHomeCountryLabel()
                            onClicked: kyLocations.kyRequestNodePicker()
                        }
                        KyHomeModeSelector {
                            objectName: "homeTrafficMode"
                            width: parent.width
                            visible: root.kySignedIn
                            current: root.kyTrafficMode
                            busy: root.kyModesLocked
                            onChosen: (value) => root.kyChooseTrafficMode(value)
                        }
                        KyHomeProtocolSelector {
                            objectName: "homeProtocolMode"
                            width: parent.width
                            visible: root.kySignedIn
                            current: root.kyMode
                            busy: root.kyModesLocked
                            onChosen: (value) => root.kyChooseProtocolMode(value)
                        }
                        KyHomeUsageEntries {
                            width: parent.width
                            visible: root.kySignedIn
                            account: kyAccount
                        }
                    }

                    // Settings: what the shell itself offers.
                    Loader {
                        width: parent.width
                        // Created when shown: the first frame needs only the home page.
                        active: root.kyPage === "settings"
                        visible: active
                        sourceComponent: Component {
                            Column {
                                objectName: "settingsPage"
                                width: parent.width
                                spacing: 10

                                KyStatusLines {
                                    width: parent.width
                                }
                                KyAccountBlock {
                                    width: parent.width
                                    account: kyAccount
                                }
                                RowLayout {
                                    width: parent.width
                                    KyText {
                                        Layout.fillWidth: true
                                        text: root.kyTr("关闭窗口时最小化到托盘")
                                    }
                                    KySwitch {
                                        objectName: "settingsTraySwitch"
                                        checked: root.kyCloseToTray
                                        onToggled: {
                                            root.kySetTrayRun(checked)
                                            checked = Qt.binding(function() { return root.kyCloseToTray })
                                        }
                                    }
                                }
                                KyText {
                                    width: parent.width
                                    text: root.kyTr("连接模式")
                                    color: root.kyMuted
                                    font.pixelSize: 12
                                }
                                KyHomeModeSelector {
                                    objectName: "settingsTrafficMode"
                                    width: parent.width
                                    current: root.kyTrafficMode
                                    busy: root.kyModesLocked
                                    onChosen: (value) => root.kyChooseTrafficMode(value)
                                }
                                KyHomeProtocolSelector {
                                    objectName: "settingsProtocolMode"
                                    width: parent.width
                                    current: root.kyMode
                                    busy: root.kyModesLocked
                                    onChosen: (value) => root.kyChooseProtocolMode(value)
                                }
                                KyMenuChoice {
                                    width: parent.width
                                    text: "语言"
                                    description: root.kyLanguageNames[Math.max(0, root.kyLanguageCodes.indexOf(root.kyLanguagePreference))]
                                    onClicked: root.kyOpenLanguagePage()
                                }
                                KyMenuChoice {
                                    objectName: "settingsHelp"
                                    width: parent.width
                                    text: "帮助与反馈"
                                    onClicked: {
                                        root.kyHelpReturnPage = "settings"
                                        root.kyOpenPage("help")
                                    }
                                }
                                Repeater {
                                    model: [["privacy/", "隐私政策"], ["terms/", "服务条款"],
                                            ["features/", "产品功能"], ["licenses/", "第三方声明"]]
                                    KyMenuChoice {
                                        required property var modelData
                                        objectName: "settingsLegal_" + modelData[0]
                                        width: parent.width
                                        text: modelData[1]
                                        onClicked: root.kyOpenWebsitePage(modelData[0])
                                    }
                                }
                                KyMenuChoice {
                                    objectName: "settingsWebsite"
                                    width: parent.width
                                    text: "访问官网"
                                    onClicked: kyPlans.kyOpenOfficialWebsite()
                                }
                                KyMenuChoice {
                                    objectName: "settingsQuit"
                                    width: parent.width
                                    text: "退出 KYVPN"
                                    onClicked: root.kyConfirm("quit", root.kyUiCopy("断开连接并退出？", "斷開連線並退出？",
                                                                                    "Disconnect and exit?"),
                                                              root.kyUiCopy("这将断开 VPN 并退出 KYVPN。",
                                                                            "這將斷開 VPN 並退出 KYVPN。",
                                                                            "This disconnects the VPN and exits KYVPN."))
                                }
                                KyUpdateSection {
                                    width: parent.width
                                    flow: kyAccount.kyUpdateFlow
                                }
                                KyText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    color: root.kyMuted
                                    font.pixelSize: 12
                                    text: "KYVPN \u00B7 " + (typeof SettingsController.getAppVersion === "function"
                                                             ? SettingsController.getAppVersion() : "")
                                }
                            }
                        }
                    }

                    // The account's own pages.
                    Loader {
                        width: parent.width
                        active: root.kyPage === "routes" && root.kySignedIn
                        visible: active
                        sourceComponent: Component {
                            KyRoutesPage { locations: kyLocations }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "plan" && root.kySignedIn
                        visible: active
                        sourceComponent: Component {
                            KyPlanPage { plans: kyPlans; purchase: kyPurchase }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "recovery"
                        visible: active
                        sourceComponent: Component {
                            KyRecoveryPage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "email"
                        visible: active
                        sourceComponent: Component {
                            KyEmailBindingPage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "devices"
                        visible: active
                        sourceComponent: Component {
                            KyDevicesPage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "deletion"
                        visible: active
                        sourceComponent: Component {
                            KyDeletionPage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "usage" && root.kySignedIn
                        visible: active
                        sourceComponent: Component {
                            KyUsagePage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "details" && root.kySignedIn
                        visible: active
                        sourceComponent: Component {
                            KyDetailsPage { account: kyAccount; locations: kyLocations }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "password"
                        visible: active
                        sourceComponent: Component {
                            KyPasswordPage { account: kyAccount }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: root.kyPage === "help"
                        visible: active
                        sourceComponent: Component {
                            Column {
                                objectName: "helpPage"
                                spacing: 10
                                KyStatusLines {
                                    width: parent.width
                                }
                                KyFeedbackBlock {
                                    width: parent.width
                                    account: kyAccount
                                }
                                KyDiagnosticsBlock {
                                    width: parent.width
                                    account: kyAccount
                                }
                            }
                        }
                    }

                    Loader {
                        width: parent.width
                        active: root.kyPage === "information"
                        visible: active
                        sourceComponent: Component {
                            KyInformationPage {
                                name: root.kyInformationPage
                                reader: ConnectionController
                            }
                        }
                    }

                    // Language: one row per preference.
                    Loader {
                        width: parent.width
                        // Created when shown: the first frame needs only the home page.
                        active: root.kyPage === "language"
                        visible: active
                        sourceComponent: Component {
                            Column {
                                objectName: "languagePage"
                                width: parent.width
                                spacing: 2
                                // Language names read in their own direction.
                                LayoutMirroring.enabled: false

                                KyText {
                                    width: parent.width
                                    visible: root.kyError.length > 0
                                    text: root.kyError
                                    color: root.kyDanger
                                }
                                Repeater {
                                    model: root.kyLanguageCodes
                                    KyChoice {
                                        required property int index
                                        required property string modelData
                                        width: parent.width
                                        text: root.kyLanguageNames[index]
                                        selected: root.kyLanguagePreference === modelData
                                        onClicked: root.kyChooseLanguage(modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The checkout fills the content area itself, outside the
            // scrolling column.
            KyCheckoutPage {
                id: checkoutPage
                objectName: "checkoutPage"
                Layout.fillWidth: true
                Layout.fillHeight: true
                shown: root.kyPage === "checkout"
                dialogOpen: root.kyDialogOpen
                checkouts: ConnectionController
                surfaceColour: root.kySurfaceColour
                errorText: root.kyPaymentErrorText()
                blockedText: KyInformation.copy("paymentBlocked", root.kyLanguage)
                retryLabel: KyInformation.paymentRetryLabel(root.kyLanguage)
                onClosed: root.kyOpenPage("plan")
                onRetryRequested: kyPurchase.kyRetryInlineCheckout()
            }
        }
    }

    // Resize handles: edges 4 px thick, corners 18 by 18.
    Repeater {
        model: [
            { edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
            { edges: Qt.TopEdge | Qt.LeftEdge, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.TopEdge | Qt.RightEdge, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.BottomEdge | Qt.LeftEdge, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.BottomEdge | Qt.RightEdge, cursor: Qt.SizeFDiagCursor }
        ]

        MouseArea {
            required property var modelData

            readonly property bool atLeft: (modelData.edges & Qt.LeftEdge) !== 0
            readonly property bool atRight: (modelData.edges & Qt.RightEdge) !== 0
            readonly property bool atTop: (modelData.edges & Qt.TopEdge) !== 0
            readonly property bool atBottom: (modelData.edges & Qt.BottomEdge) !== 0
            readonly property bool corner: (atLeft || atRight) && (atTop || atBottom)

            // The handles follow the window's edges, not the reading direction.
            LayoutMirroring.enabled: false
            objectName: "resizeHandle"
            width: corner ? 18 : ((atLeft || atRight) ? 4 : shellSurface.width - 36)
            height: corner ? 18 : ((atTop || atBottom) ? 4 : shellSurface.height - 36)
            x: atLeft ? 0 : (atRight ? shellSurface.width - width : 18)
            y: atTop ? 0 : (atBottom ? shellSurface.height - height : 18)
            cursorShape: modelData.cursor
            acceptedButtons: Qt.LeftButton
            onPressed: root.startSystemResize(modelData.edges)
        }
    }

    // The busy indicator over the surface.
    Rectangle {
        anchors.fill: parent
        visible: root.kyBusy
        color: "#66F4F7F5"
        radius: root.kyRadius
        BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            running: root.kyBusy
        }
        MouseArea {
            anchors.fill: parent
        }
    }

    Connections {
        target: kyPurchase
        function onKyCheckoutStateRequested(state) {
            checkoutPage.checkoutState = state
        }
    }

    // The update dialog, while the update flow has it open.
    Loader {
        anchors.fill: parent
        active: kyAccount.kyUpdateFlow.kyDialogOpen
        sourceComponent: Component {
            KyUpdateDialog { flow: kyAccount.kyUpdateFlow }
        }
    }
}
