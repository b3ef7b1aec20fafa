/*
 * Cuts a byte stream into lines and picks the latest sent and received totals out of them. feed
 * gathers bytes in m_partial up to a newline before countsOf parses the line, and reset forgets a
 * half-gathered line so that a new stream does not continue it.
 */
#include "client/connection/xrayprotocol/tun2sockscountreader.h"

#include <QRegularExpression>

namespace corvel {

namespace {

std::optional<CarriedBytes> countsOf(const QByteArray &line)
{
    // Any number of 19 digits fits in 64 unsigned bits. The closing quote right after the second
    // number keeps a longer one from matching by its first 19 digits.
    static const QRegularExpression form(QStringLiteral("\\[COUNT\\] sent=([0-9]{1,19}) received=([0-9]{1,19})\""));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    bool sentRead = false;
    bool receivedRead = false;
    const CarriedBytes totals { match.captured(1).toULongLong(&sentRead), match.captured(2).toULongLong(&receivedRead) };
    if (!sentRead || !receivedRead)
        return std::nullopt;
    return totals;
}

} // namespace

std::optional<CarriedBytes> Tun2SocksCountReader::feed(const QByteArray &chunk)
{
    std::optional<CarriedBytes> latest;
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype end = chunk.indexOf('\n', from);
        const qsizetype stop = end < 0 ? chunk.size() : end;
        if (!m_skipping) {
            m_partial += chunk.mid(from, stop - from);
            // A line of exactly 512 bytes is still kept; one byte more drops it, and skipping
            // lasts until its newline.
            if (m_partial.size() > kMaxLineBytes) {
                m_partial.clear();
                m_skipping = true;
            }
        }
        if (end < 0)
            break;
        if (!m_skipping) {
            if (const std::optional<CarriedBytes> totals = countsOf(m_partial))
                latest = totals;
        }
        m_partial.clear();
        m_skipping = false;
        from = end + 1;
    }
    return latest;
}

void Tun2SocksCountReader::reset()
{
    m_partial.clear();
    m_skipping = false;
}

} // namespace corvel
