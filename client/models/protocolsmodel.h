#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the protocols of the container being edited, still without rows.
class ProtocolsModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
