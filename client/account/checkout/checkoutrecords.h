#pragma once

#include <QJsonObject>
#include <QString>

#include "platform/faults/failure.h"

namespace corvel {

// The checkout's two diagnostic records in the application's local data
// folder, each replaced whole or not at all; a failed write is silent.
inline const QString kCheckoutFailureFile = QStringLiteral("ky-payment-last-error.json");
inline const QString kCheckoutReadinessFile = QStringLiteral("ky-payment-readiness-last.json");

QString checkoutRecordFolder();

// The last failure: its stage word and its cause as the record's readers
// number it ("hresult": "80004005", see checkoutfailurecode.h).
void recordCheckoutFailure(const QString &stage, const platform::Failure &cause);

// The flags of a readiness probe's answer that go into the record: the known
// booleans, and the image counts when each is a finite number from 0 to 100.
QJsonObject billingReadinessFlags(const QJsonObject &probe);

// Writes the readiness record when the probe's flags differ from lastFlags,
// which then take them; true when written.
bool recordCheckoutReadiness(const QJsonObject &probe, qint64 navigationElapsedMs, QJsonObject *lastFlags);

} // namespace corvel
