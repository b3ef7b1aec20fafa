/*
 * Assembles the product's sources; the initialiser follows the struct's field order.
 */
#include "client/update/updatesources.h"

#include "common/core/startupconstants.h"

namespace corvel {

UpdateSources UpdateSources::product()
{
    return { update::updateManifestUrl, QStringLiteral(KY_UPDATE_HOST), -1, {} };
}

} // namespace corvel
