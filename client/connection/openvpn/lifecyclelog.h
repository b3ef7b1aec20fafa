#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// An append-only file of JSON lines, one compact object per line, that starts
// over once it has grown past its limit. Losing a line is accepted: the log
// only helps to explain an attempt afterwards.
class LifecycleLog
{
public:
    static constexpr qint64 kSizeLimit = 65536;

    // The file name inside the folder; the folder is made on the first write.
    LifecycleLog(const QString &folder, const QString &fileName);

    void append(const QJsonObject &record) const;
    QString filePath() const;

private:
    QString m_folder;
    QString m_fileName;
};

} // namespace corvel
