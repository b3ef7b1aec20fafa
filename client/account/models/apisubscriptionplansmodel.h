#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the subscription plans, still without rows.
class ApiSubscriptionPlansModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
