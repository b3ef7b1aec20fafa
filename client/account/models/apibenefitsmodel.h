#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the benefits of the plans, still without rows.
class ApiBenefitsModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
