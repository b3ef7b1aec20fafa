#pragma once

#include "tools/owned-tap/stageerror.h"

#include <QString>

#include <functional>

// The stage word the action raised, empty when it ran through.
inline QString stageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const corvel::ownedtap::StageError &error) {
        return QString::fromStdString(error.stageWord());
    }
    return {};
}
