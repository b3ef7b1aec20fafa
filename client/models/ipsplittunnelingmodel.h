#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the sites of site split tunnelling, still without rows.
class IpSplitTunnelingModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
