import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtTest
import Style 1.0
import "qrc:/ui/qml/Config"
import "qrc:/ui/qml/Controls2"
import "qrc:/ui/qml/Controls2/TextTypes"
import "qrc:/ui/qml/Components"

// Every control and component of the page interface: created without a
// warning, keeping the focus contract, standing texts of 10,000 characters;
// the text styles, the palette, the design constants; and screenshots of
// the controls and of the surface's connection indicator for review.
Item {
    id: root

    width: 380
    height: 680

    Rectangle {
        anchors.fill: parent
        color: CorvelStyle.color.midnightBlack
    }

    Item {
        id: stage
        anchors.fill: parent
    }

    ListModel {
        id: rowsModel
        ListElement { name: "First"; languageName: "English"; appName: "Browser"; appPath: "/usr/bin/browser"
                      icon: "qrc:/images/controls/info.svg"; title: "Fast"; body: "Servers near you" }
        ListElement { name: "Second"; languageName: "Français"; appName: "Mail"; appPath: "/usr/bin/mail"
                      icon: "qrc:/images/controls/info.svg"; title: "Private"; body: "No logs" }
    }

    ListModel {
        id: serversModel
        ListElement { name: "Home"; serverDescription: "OpenVPN"; isDefault: true }
        ListElement { name: "Office"; serverDescription: "Xray"; isDefault: false }
    }

    SignalSpy {
        id: focusMoves
        target: FocusController
        signalName: "focusedItemChanged"
    }

    TestCase {
        id: test

        name: "LegacyControls"
        when: windowShown

        // Name, folder, whether the control itself takes the focus, and the
        // properties a page gives it.
        readonly property var controls: [
            ["PageType", "Controls2", false, {}],
            ["StackViewType", "Controls2", false, {}],
            ["DrawerType2", "Controls2", false, {}],
            ["PopupType", "Controls2", false, { text: "Saved" }],
            ["CaptchaDialogType", "Controls2", false, { hint: "Type the letters" }],
            ["BusyIndicatorType", "Controls2", false, {}],
            ["TabBarType", "Controls2", false, {}],
            ["TabButtonType", "Controls2", true, { text: "Home" }],
            ["TabImageButtonType", "Controls2", true, { image: "qrc:/images/controls/settings.svg", text: "Settings" }],
            ["BasicButtonType", "Controls2", true, { text: "Continue" }],
            ["ImageButtonType", "Controls2", true, { image: "qrc:/images/controls/close.svg", text: "Close" }],
            ["BackButtonType", "Controls2", false, {}],
            ["CopyButtonType", "Controls2", true, { copyText: "vpn://key" }],
            ["SwitcherType", "Controls2", true, { text: "Kill switch", descriptionText: "Blocks traffic" }],
            ["CheckBoxType", "Controls2", true, { text: "Remember" }],
            ["RadioButtonType", "Controls2", true, { text: "Automatic" }],
            ["HorizontalRadioButtonType", "Controls2", true, { text: "UDP" }],
            ["CardType", "Controls2", true, { headerText: "Easy", bodyText: "One protocol" }],
            ["CardWithIconsType", "Controls2", true, { headerText: "Server", bodyText: "Your own" }],
            ["TextFieldWithHeaderType", "Controls2", true, { headerText: "Host", textFieldText: "example.org" }],
            ["SearchFieldType", "Controls2", true, {}],
            ["TextAreaType", "Controls2", true, { text: "line one\nline two" }],
            ["TextAreaWithFooterType", "Controls2", false, { firstButtonImage: "qrc:/images/controls/copy.svg" }],
            ["LabelWithButtonType", "Controls2", true, { text: "Logging", descriptionText: "Off" }],
            ["LabelWithImageType", "Controls2", false, { imageSource: "qrc:/images/controls/info.svg", text: "Note" }],
            ["HeaderType", "Controls2", false, { headerText: "Settings", descriptionText: "Everything" }],
            ["DividerType", "Controls2", false, {}],
            ["ListViewType", "Controls2", true, { model: 3, delegate: null }],
            ["ListViewWithRadioButtonType", "Controls2", true, { model: rowsModel, selectedIndex: 1 }],
            ["DropDownType", "Controls2", true, { headerText: "Protocol", text: "OpenVPN", model: rowsModel }],
            ["ScrollBarType", "Controls2", false, {}],
            ["FlickableType", "Controls2", false, {}],
            ["ProgressBarType", "Controls2", false, { value: 0.4 }],
            ["WarningType", "Controls2", false, { textString: "Careful" }],
            ["ToolTipType", "Controls2", false, { text: "Hint" }],
            ["ContextMenuType", "Controls2", false, {}],
            ["SpinBoxType", "Controls2", true, { from: 1, to: 65535, value: 443 }],
            ["SliderType", "Controls2", true, { value: 0.5 }],
            ["BadgeType", "Controls2", false, { text: "New" }],
            ["QuestionDrawer", "Components", false, { headerText: "Remove?", descriptionText: "For good" }],
            ["SelectLanguageDrawer", "Components", false, { model: rowsModel }],
            ["RenameServerDrawer", "Components", false, { serverName: "Home" }],
            ["InstalledAppsDrawer", "Components", false, { model: rowsModel }],
            ["ConnectionTypeSelectionDrawer", "Components", false, {}],
            ["SubscriptionExpiredDrawer", "Components", false, {}],
            ["UpdateSupportDrawer", "Components", false, { version: "5.1", releaseNotes: "Fixes" }],
            ["HomeSplitTunnelingDrawer", "Components", false, {}],
            ["ServersListView", "Components", true, { model: serversModel }],
            ["HomeContainersListView", "Components", true, { containersModel: InstalledContainersModel }],
            ["SettingsContainersListView", "Components", true, { containersModel: InstalledContainersModel }],
            ["AddSitePanel", "Components", false, {}],
            ["BenefitsPanel", "Components", false, { model: rowsModel }],
            ["ConnectButton", "Components", true, { stateText: "Connect" }],
            ["HomeServerLabel", "Components", true, { serverName: "Home", serverDescription: "Germany" }]
        ]

        property var created: []

        readonly property var textProperties: ["text", "headerText", "descriptionText", "bodyText", "footerText",
            "textString", "hint", "stateText", "serverName", "serverDescription", "version", "releaseNotes",
            "textFieldText", "placeholderText", "drawerTitle", "copyText"]

        function controlsData() {
            return controls.map((c) => ({ tag: c[0], name: c[0], folder: c[1], focusable: c[2], properties: c[3] }))
        }

        function create(row) {
            const component = Qt.createComponent("qrc:/ui/qml/" + row.folder + "/" + row.name + ".qml")
            verify(component.status === Component.Ready, component.errorString())
            const properties = Object.assign({ width: 340 }, row.properties)
            if (row.name === "ListViewType")
                properties.height = 120
            const control = component.createObject(stage, properties)
            verify(control, row.name)
            created.push(control)
            return control
        }

        function openIfPopup(control) {
            if (control instanceof Popup) {
                control.open()
                tryCompare(control, "opened", true)
            }
        }

        function init() {
            failOnWarning(/.*/)
            FocusController.resetRootObject()
            FocusController.pushRootObject(stage)
            focusMoves.clear()
        }

        function cleanup() {
            // Popups and drawers are no children of the stage: each created object is kept.
            for (const object of created) {
                if (object instanceof Popup)
                    object.close()
                object.destroy()
            }
            created = []
            FocusController.resetRootObject()
            StoredLanguage.setBurmese(false)
        }

        function test_controlKeepsTheFocusContract_data() {
            return controlsData()
        }

        function test_controlKeepsTheFocusContract(row) {
            const control = create(row)
            openIfPopup(control)
            compare(typeof control.isFocusable, "boolean", "declares isFocusable")
            compare(control.isFocusable, row.focusable)
            verify(control.enabled)
            if (control instanceof Popup)
                control.close()
            if (!row.focusable)
                return
            control.forceActiveFocus()
            verify(control.activeFocus, "takes the focus")
            const focused = root.Window.activeFocusItem
            keyClick(Qt.Key_Tab)
            // A single control is focused again; a list hands the focus to its first row.
            verify(focusMoves.count > 0 || root.Window.activeFocusItem !== focused, "Tab reaches the focus controller")
        }

        function test_controlStandsLongTexts_data() {
            return controlsData()
        }

        function test_controlStandsLongTexts(row) {
            const control = create(row)
            const longText = "W".repeat(10000)
            for (const name of textProperties) {
                if (name in control && typeof control[name] === "string")
                    control[name] = longText
            }
            openIfPopup(control)
            waitForRendering(stage)
            if (!(control instanceof Popup))
                verify(control.implicitHeight < 10000, "height " + control.implicitHeight)
        }

        // A popup pushes itself as the focus root a moment after it opens and
        // starts on its close button; closing it drops it again.
        function test_popupTakesTheKeyboard() {
            const control = create({ name: "PopupType", folder: "Controls2", properties: { focusDelay: 0 } })
            FocusController.resetRootObject()
            control.open()
            tryVerify(() => control.closeButton.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(control.closeButton.activeFocus, "Tab stays inside the popup")
            control.close()
            tryCompare(control, "rootPushed", false)
        }

        function test_textStyles_data() {
            return [
                { tag: "Header1TextType", size: 32, line: 38 }, { tag: "Header2TextType", size: 25, line: 30 },
                { tag: "ListItemTitleType", size: 18, line: 21.6 }, { tag: "ParagraphTextType", size: 16, line: 24 },
                { tag: "SmallTextType", size: 14, line: 20 }, { tag: "CaptionTextType", size: 13, line: 16 },
                { tag: "LabelTextType", size: 13, line: 16 }, { tag: "BadgeTextType", size: 11, line: 10 },
                { tag: "AppDisplayTextType", size: 36 }, { tag: "AppH1TextType", size: 30 },
                { tag: "AppH3TextType", size: 18 }, { tag: "AppH3EmphasizedTextType", size: 18 },
                { tag: "AppTextType", size: 16 }, { tag: "AppSmallTextType", size: 14 },
                { tag: "AppCaptionTextType", size: 12 }, { tag: "ButtonTextType", size: 16 },
                // A Burmese stored from before reads as English: no taller lines.
                { tag: "Header1TextType, Burmese stored", style: "Header1TextType", burmese: true, size: 32, line: 38 },
                { tag: "BadgeTextType, Burmese stored", style: "BadgeTextType", burmese: true, size: 11, line: 10 },
                { tag: "AppTextType, Burmese stored", style: "AppTextType", burmese: true, size: 16 }
            ]
        }

        function test_textStyles(row) {
            StoredLanguage.setBurmese(row.burmese === true)
            const style = create({ name: row.style || row.tag, folder: "Controls2/TextTypes", properties: {} })
            compare(style.font.pixelSize, row.size)
            if (row.line === undefined) {
                compare(style.lineHeightMode, Text.ProportionalHeight)
                compare(style.lineHeight, 1)
            } else {
                compare(style.lineHeightMode, Text.FixedHeight)
                fuzzyCompare(style.lineHeight, row.line, 0.001)
            }
        }

        function test_palette_data() {
            return [
                { tag: "paleGray", value: "#D7D8DB" }, { tag: "midnightBlack", value: "#0E0E11" },
                { tag: "goldenApricot", value: "#FBB26A" }, { tag: "vibrantRed", value: "#EB5757" },
                { tag: "vibrantGreen", value: "#3FBF6B" }, { tag: "translucentWhite", value: "#1AFFFFFF" },
                { tag: "translucentGoldenApricot", value: "#33FBB26A" }
            ]
        }

        function test_palette(row) {
            verify(Qt.colorEqual(CorvelStyle.color[row.tag], row.value), CorvelStyle.color[row.tag] + "")
        }

        function test_designConstants() {
            compare(GC.screenWidth, 380)
            compare(GC.screenHeight, 680)
            compare(GC.defaultMargin, 20)
            verify(GC.isDesktop)
            verify(!GC.isMobile)
            GC.copyToClipBoard("vpn://copied")
            const paste = createTemporaryQmlObject("import QtQuick; TextEdit {}", stage)
            paste.paste()
            compare(paste.text, "vpn://copied")
        }

        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(ScreenshotFolder + "/" + name)
        }

        function test_screenshots() {
            const page = createTemporaryQmlObject(
                `import QtQuick; import QtQuick.Layouts; import "qrc:/ui/qml/Controls2"
                 import "qrc:/ui/qml/Controls2/TextTypes"; import "qrc:/ui/qml/Components"
                 ColumnLayout {
                     width: 340; x: 20; y: 20; spacing: 10
                     HeaderType { Layout.fillWidth: true; headerText: "Controls"; descriptionText: "The page interface" }
                     TextFieldWithHeaderType { Layout.fillWidth: true; headerText: "Host"; textFieldText: "vpn.example.org" }
                     SwitcherType { Layout.fillWidth: true; text: "Kill switch"; descriptionText: "Blocks traffic outside"; checked: true }
                     CheckBoxType { Layout.fillWidth: true; text: "Start at sign-in" }
                     RowLayout {
                         HorizontalRadioButtonType { text: "UDP"; checked: true; Layout.fillWidth: true }
                         HorizontalRadioButtonType { text: "TCP"; Layout.fillWidth: true }
                     }
                     LabelWithButtonType { Layout.fillWidth: true; text: "Split tunnelling"; descriptionText: "Off" }
                     CardType { Layout.fillWidth: true; headerText: "Automatic"; bodyText: "The best protocol"; checked: true }
                     WarningType { Layout.fillWidth: true; textString: "The backup holds private keys" }
                     ProgressBarType { Layout.fillWidth: true; value: 0.6 }
                     BasicButtonType { Layout.fillWidth: true; text: "Continue" }
                 }`, stage)
            save(root, "legacy-controls.png")
            page.destroy()
            for (const state of [{ name: "idle", connected: false, busy: false },
                                 { name: "busy", connected: false, busy: true },
                                 { name: "connected", connected: true, busy: false }]) {
                const indicator = createTemporaryQmlObject(
                    `import QtQuick; import "qrc:/ui/qml/Components"
                     Rectangle { width: 220; height: 220; color: "#F4F7F5"
                         KyConnectionIndicator { anchors.centerIn: parent; label: "Connect" } }`, stage)
                indicator.children[0].connected = state.connected
                indicator.children[0].busy = state.busy
                save(indicator, "ky-connection-indicator-" + state.name + ".png")
                indicator.destroy()
            }
        }
    }
}
