#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the account details, still without rows.
class ApiAccountInfoModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
