#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the DNS servers the kill switch lets through, still without rows.
class AllowedDnsModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
