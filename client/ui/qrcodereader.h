#pragma once

#include <QObject>
#include <QRect>
#include <QString>

namespace corvel {

// The window's camera reader of QR codes. This desktop has no camera path:
// reading never starts and no code is ever reported; keys come in by file,
// clipboard or text instead.
class QRCodeReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void codeReaded(QString code);

public slots:
    void startReading() {}
    void stopReading() {}
    void setCameraSize(QRect) {}

private:
    QRect m_cameraSize;
};

} // namespace corvel
