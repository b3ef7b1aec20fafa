#pragma once

#include <QString>
#include <QVariantMap>

namespace corvel {

// The developer's recorder of a private nine-node acceptance run: one line
// of checked fields per case, appended to a file named by the run. It is
// enabled only by the acceptance option of the test build's command line;
// otherwise every call answers false and nothing is written.
class NineNodeRecorder
{
public:
    static inline const QString kFolderName = QStringLiteral("ky-private-nine-node-matrix");

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // True when the line was appended and flushed under `folder`.
    bool record(const QString &folder, const QString &runId, const QVariantMap &record) const;

private:
    bool m_enabled = false;
};

} // namespace corvel
