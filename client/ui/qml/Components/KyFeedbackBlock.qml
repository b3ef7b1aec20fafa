import QtQuick

// Feedback on the help page, for servers that take it.
Column {
    id: block
    property var account
    property string category: "other"
    objectName: "helpFeedback"
    spacing: 8
    visible: account.kyAuthenticated && account.kyCapability("feedback")

    KyText {
        width: parent.width
        text: root.kyTr("问题反馈")
        font.weight: Font.DemiBold
    }
    KyComboBox {
        objectName: "feedbackCategory"
        width: parent.width
        model: [root.kyTr("安装"), root.kyTr("登录"), root.kyTr("连接"), root.kyTr("速度慢"), root.kyTr("断线"),
                root.kyTr("界面显示"), root.kyTr("其他")]
        currentIndex: 6
        onActivated: (index) => block.category = ["install", "login", "connect", "slow", "disconnect", "layout",
                                                  "other"][index]
    }
    KyButton {
        objectName: "feedbackSubmit"
        width: parent.width
        actionEnabled: !block.account.kyFeedbackBusy
        text: "提交反馈"
        onActivated: block.account.kySubmitFeedback(block.category)
    }
}
