/*
 * Hands each caller the report a test last set and counts the calls, with one mutex guarding both
 * so that they may come from different threads.
 */
#include "tests/doubles/platform/codesigning/scriptedsignaturecheck.h"

namespace corvel::platform {

void ScriptedSignatureCheck::setReport(const CodeSignatureReport &report)
{
    QMutexLocker lock(&m_mutex);
    m_report = report;
}

CodeSignatureReport ScriptedSignatureCheck::check(const QString &, int) const
{
    QMutexLocker lock(&m_mutex);
    ++m_checks;
    return m_report;
}

int ScriptedSignatureCheck::checks() const
{
    QMutexLocker lock(&m_mutex);
    return m_checks;
}

} // namespace corvel::platform
