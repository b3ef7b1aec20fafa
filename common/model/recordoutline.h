#pragma once

#include "common/model/recordsummary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace corvel {

// One element of a stored server list as the outline reader found it.
struct OutlinedRecord
{
    bool isObject = false;
    // The element's JSON text as stored; set for objects only. It points
    // into the list's text, which must outlive it.
    QByteArrayView text;
    // The text holds white space outside its strings (an older, indented list).
    bool spaced = false;
    // What RecordSummary::of gives for the whole record.
    RecordSummary summary;
};

// Splits the JSON text of a server list into its elements and summarises
// each, without building the records: a list is read at every start, and a
// whole JSON parse of every record costs more than everything else. Empty
// when the text is not a JSON array this reader takes; the caller then
// parses it with QJsonDocument, which decides whether it is readable at all
// (this reader refuses what QJsonDocument refuses, and a few rare forms it
// accepts, such as very deep nesting or a repeated key inside a container).
std::optional<QList<OutlinedRecord>> outlineRecordList(const QByteArray &json);

} // namespace corvel
