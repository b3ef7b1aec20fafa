#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "firstframe.h"

// The yardstick of the start-up benchmark: the least Qt Quick window program,
// a window with one text, built and started like the client.
int main(int argc, char **argv)
{
    firstframe::startClock();
    QGuiApplication app(argc, argv);
    firstframe::watch(QStringLiteral("minimalWindow"), [] { QCoreApplication::quit(); });
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            objectName: "minimalWindow"
            width: 400
            height: 700
            visible: true
            color: "#F4F7F5"
            Text { anchors.centerIn: parent; text: "KYVPN" }
        })");
    return app.exec();
}
