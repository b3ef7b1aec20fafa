#pragma once

namespace corvel {

// Registers the model's value types with the meta-type system by name, so
// that they travel in queued signals and through QML slots.
void registerModelMetaTypes();

} // namespace corvel
