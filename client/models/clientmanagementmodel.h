#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the clients of a container on the user's server, still without rows.
class ClientManagementModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
