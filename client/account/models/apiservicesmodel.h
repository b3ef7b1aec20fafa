#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the services the gateway offers, still without rows.
class ApiServicesModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
