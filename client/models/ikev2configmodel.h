#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the IKEv2 settings of the container being edited, still without rows.
class Ikev2ConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
