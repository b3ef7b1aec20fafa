#pragma once

namespace corvel {

// Registers the window's sort and filter types as the QML module
// "SortFilterProxyModel" 0.2: SortFilterProxyModel, ValueFilter,
// RegExpFilter, AllOf, AnyOf and RoleSorter.
void registerSortFilterTypes();

} // namespace corvel
