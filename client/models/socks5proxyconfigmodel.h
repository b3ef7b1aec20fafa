#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the SOCKS5 settings of the container being edited, still without rows.
class Socks5ProxyConfigModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
