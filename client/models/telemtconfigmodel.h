#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the Telemt settings of the container being edited, still without rows.
class TelemtConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
