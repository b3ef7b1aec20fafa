/*
 * Turns the shared typing check into Acceptable or Invalid; Intermediate is never returned, so
 * allowed but half-typed text counts as Acceptable.
 */
#include "client/models/publichostinputvalidator.h"

#include "client/models/hostchecks.h"

namespace corvel {

PublicHostInputValidator::PublicHostInputValidator(QObject *parent) : QValidator(parent) {}

QValidator::State PublicHostInputValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    return hostchecks::isPublicHostTypingAllowed(input) ? Acceptable : Invalid;
}

} // namespace corvel
