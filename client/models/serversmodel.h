#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the stored servers, still without rows.
class ServersModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
