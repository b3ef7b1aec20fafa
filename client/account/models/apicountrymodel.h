#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the countries of a gateway service, still without rows.
class ApiCountryModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
