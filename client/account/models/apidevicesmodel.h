#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the devices of the account, still without rows.
class ApiDevicesModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
