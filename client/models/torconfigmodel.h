#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the Tor website settings of the container being edited, still without rows.
class TorConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
