import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"

// The languages of the page interface under their own names; choosing one
// reports its index and closes the sheet.
DrawerType2 {
    id: root

    property alias model: languages.model
    property alias currentLanguageIndex: languages.selectedIndex

    signal languageChosen(int languageIndex)

    heightFraction: 0.9

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Choose language")
        }

        ListViewWithRadioButtonType {
            id: languages
            Layout.fillWidth: true
            Layout.fillHeight: true
            textRole: "languageName"
            onSelected: (index) => {
                root.languageChosen(index)
                root.close()
            }
        }
    }
}
