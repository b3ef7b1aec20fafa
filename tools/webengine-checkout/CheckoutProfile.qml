import QtWebEngine

// The private profile of one checkout environment: its pages share it, and
// nothing they store outlives the environment. Downloads are dropped.
WebEngineProfile {
    required property string language
    required property string storagePath

    offTheRecord: true
    persistentStoragePath: storagePath
    cachePath: storagePath
    httpAcceptLanguage: language
    onDownloadRequested: function (download) {
        download.cancel()
    }
}
