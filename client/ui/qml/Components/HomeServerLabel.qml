import QtQuick
import "../Controls2"

// The default server on the home page: its name, its description and the
// protocol in use; pressing it opens the server list.
LabelWithButtonType {
    id: root

    property string serverName
    property string serverDescription
    property string containerName

    text: serverName
    descriptionText: containerName !== "" ? serverDescription + " · " + containerName : serverDescription
    rightImageSource: "qrc:/images/controls/arrow-right.svg"
}
