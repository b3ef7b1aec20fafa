import QtQuick

// Smart routing sends some traffic directly, global all of it through
// the tunnel.
// It reads the window's texts, fonts and colours from the window ("root")
// it is created in.
KySegmentedChoice {
    options: [
        { value: "smart", label: root.kyTr("智能分流") },
        { value: "global", label: root.kyTr("全局代理") }
    ]
}
