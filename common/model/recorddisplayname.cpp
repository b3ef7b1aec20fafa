/*
 * Builds a summary of the record and lets it choose the name.
 */
#include "common/model/recorddisplayname.h"

#include "common/model/recordsummary.h"

namespace corvel {

QString recordDisplayName(const QJsonObject &record, ServerConfigType kind)
{
    return RecordSummary::of(record).displayName(kind);
}

} // namespace corvel
