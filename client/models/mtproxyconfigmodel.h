#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the MTProxy settings of the container being edited, still without rows.
class MtProxyConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
