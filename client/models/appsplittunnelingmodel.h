#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the applications of application split tunnelling, still without rows.
class AppSplitTunnelingModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
