#pragma once

#include <QMutex>

#include "platform/codesigning/codesignaturecheck.h"

namespace corvel::platform {

// An in-memory check that answers the report a test set, whatever the file.
class ScriptedSignatureCheck : public CodeSignatureCheck
{
public:
    explicit ScriptedSignatureCheck(const CodeSignatureReport &report = {}) : m_report(report) {}

    void setReport(const CodeSignatureReport &report);
    CodeSignatureReport check(const QString &path, int descriptor) const override;
    int checks() const;

private:
    mutable QMutex m_mutex;
    CodeSignatureReport m_report;
    mutable int m_checks = 0;
};

} // namespace corvel::platform
