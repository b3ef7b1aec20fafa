#pragma once

#include "client/models/placeholderlistmodel.h"

namespace corvel {

// The list of the languages of the window, still without rows.
class LanguageModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    using PlaceholderListModel::PlaceholderListModel;
};

} // namespace corvel
