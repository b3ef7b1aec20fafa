import QtQuick
import QtWebEngine

// The checkout's page. Nothing it asks for reaches the desktop: certificate
// errors are refused, permissions denied, downloads, menus and dialogs
// dropped, new windows handed to the bridge, which shows allowed ones in place.
WebEngineView {
    id: view

    required property QtObject bridge

    // The environment's profile is given at creation.
    anchors.fill: parent
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false
    settings.screenCaptureEnabled: false
    settings.webRTCPublicInterfacesOnly: true

    onNavigationRequested: function (request) {
        if (!view.bridge.navigationRequested(request.url, request.isMainFrame))
            request.reject()
    }
    onLoadingChanged: function (info) {
        view.bridge.loadingChanged(info.status, info.isErrorPage)
    }
    onNewWindowRequested: function (request) {
        view.bridge.newWindowRequested(request.requestedUrl)
    }
    onCertificateError: function (error) {
        error.rejectCertificate()
    }
    onFeaturePermissionRequested: function (securityOrigin, feature) {
        view.grantFeaturePermission(securityOrigin, feature, false)
    }
    onContextMenuRequested: function (request) {
        request.accepted = true
    }
    onJavaScriptDialogRequested: function (request) {
        request.accepted = true
        request.dialogReject()
    }
    onFileDialogRequested: function (request) {
        request.accepted = true
        request.dialogReject()
    }
    onColorDialogRequested: function (request) {
        request.accepted = true
        request.dialogReject()
    }
    onAuthenticationDialogRequested: function (request) {
        request.accepted = true
        request.dialogReject()
    }
}
