import QtQuick
import QtQuick.Layouts
import "../lib/KyPlanRules.js" as KyPlanRules

// The plans: the current entitlement with its countdown, the refresh, the
// current-plan dialog's entry and one card per catalogue plan. Purchases
// open in a later version of the window; until then the button says so.
Column {
    id: page
    property var plans
    // The purchase flow; the cards' buttons start it.
    property var purchase: null
    objectName: "planPage"
    spacing: 10

    readonly property var view: plans.kyPlanView

    KyText {
        width: parent.width
        text: root.kyTr("我的套餐")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    Rectangle {
        width: parent.width
        implicitHeight: planCard.implicitHeight + 28
        radius: 14
        color: "#FFFFFF"
        border.color: page.view.warning ? "#D98A1E" : root.kyLine
        Column {
            id: planCard
            objectName: "planCard"
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            KyText {
                objectName: "planTitle"
                width: parent.width
                text: root.kyTr(page.view.title)
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: page.view.warning ? "#A5620A" : root.kyInk
            }
            KyText {
                objectName: "planCountdown"
                width: parent.width
                visible: page.view.countdown
                text: page.plans.kyCountdownText()
            }
            KyText {
                objectName: "planAccount"
                width: parent.width
                visible: text.length > 0
                text: page.plans.kyAccount
                color: root.kyMuted
            }
            KyText {
                width: parent.width
                visible: page.plans.kyPlanLoaded
                text: page.plans.kyDevicesText()
                color: root.kyMuted
                font.pixelSize: 12
            }
            KyText {
                objectName: "planStaleNote"
                width: parent.width
                visible: page.view.stale
                text: root.kyTr(KyPlanRules.texts.staleNote)
                color: "#A5620A"
                font.pixelSize: 12
            }
        }
    }
    RowLayout {
        width: parent.width
        spacing: 10
        KyButton {
            objectName: "planRefresh"
            Layout.fillWidth: true
            actionEnabled: !page.plans.kyRefreshBusy
            visuallyUnavailable: !actionEnabled
            text: "刷新"
            onActivated: page.plans.kyRefreshPlansAndSubscription()
        }
        KyButton {
            objectName: "planOrders"
            Layout.fillWidth: true
            text: KyPlanRules.texts.orders
            onActivated: page.plans.kyOpenOrders()
        }
    }
    KyText {
        objectName: "planRefreshStatus"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(page.plans.kyRefreshStatus)
        color: root.kyMuted
    }
    KyText {
        objectName: "planBillingStatus"
        width: parent.width
        visible: text.length > 0
        text: page.purchase ? root.kyTr(page.purchase.kyBillingStatus) : ""
        color: root.kyMuted
    }
    KyStatusLines {
        width: parent.width
    }
    KyText {
        objectName: "planCatalogueError"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(page.plans.kyCatalogError)
        color: root.kyDanger
    }
    Repeater {
        model: page.plans.kyCatalog
        Rectangle {
            id: card
            required property var modelData
            objectName: "planCard_" + modelData.code
            width: page.width
            implicitHeight: cardColumn.implicitHeight + 28
            radius: 14
            color: "#FFFFFF"
            border.color: page.plans.kyPlanIsCurrent(modelData.code) ? root.kyAccent : root.kyLine
            Column {
                id: cardColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 6
                KyText {
                    width: parent.width
                    text: page.plans.kyPlanName(card.modelData.code)
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                KyText {
                    width: parent.width
                    text: root.kyDigits(KyPlanRules.priceText(card.modelData.amountCents))
                    font.pixelSize: 18
                    color: root.kyAccent
                }
                KyText {
                    width: parent.width
                    text: root.kyTr(KyPlanRules.english.cardDescription)
                    color: root.kyMuted
                    font.pixelSize: 12
                }
                KyButton {
                    objectName: "planBuy_" + card.modelData.code
                    width: parent.width
                    primary: true
                    actionEnabled: page.purchase !== null && page.purchase.kyCheckoutBlocked.length === 0
                                   && page.plans.kyCardBuyable(card.modelData.code)
                    text: page.plans.kyCardButtonText(card.modelData.code)
                    onActivated: page.purchase.kyOpenBilling(card.modelData.code)
                }
            }
        }
    }
    KyDialog {
        objectName: "ordersDialog"
        visible: page.plans.kyOrdersOpen
        onClosed: page.plans.kyCloseOrders()
        header: KyText {
            padding: 18
            bottomPadding: 0
            text: root.kyTr(KyPlanRules.texts.orders)
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        contentItem: Column {
            spacing: 10
            KyText {
                objectName: "ordersStatus"
                width: parent.width
                text: root.kyTr(page.plans.kyOrdersStatus)
            }
            KyText {
                width: parent.width
                text: root.kyTr(KyPlanRules.texts.ordersNote)
                color: root.kyMuted
                font.pixelSize: 12
            }
        }
        footer: KyButton {
            objectName: "ordersClose"
            text: KyPlanRules.english.close
            onActivated: page.plans.kyCloseOrders()
        }
    }
}
