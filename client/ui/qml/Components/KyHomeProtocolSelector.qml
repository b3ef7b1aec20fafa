import QtQuick

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
KySegmentedChoice {
    options: [
        { value: "auto", label: root.kyTr("自动"),
          description: root.kyTr("Choose automatically among supported routes") },
        { value: "udp", label: "UDP", description: root.kyTr("Recommended for overseas users") },
        { value: "tcp", label: "TCP" }
    ]
}
