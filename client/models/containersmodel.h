#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the containers of one server, still without rows.
class ContainersModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
