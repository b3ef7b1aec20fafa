#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the WireGuard settings of the container being edited, still without rows.
class WireGuardConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
