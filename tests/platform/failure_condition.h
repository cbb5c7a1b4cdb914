// The condition an operation raises, for the platform tests that expect one.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/failure.h"

namespace platform_test {

// The condition `operation` raised, and its subject; a test failure when it raised none.
inline console::Condition conditionOf(const std::function<void()>& operation,
                                      std::string* subject = nullptr) {
    try {
        operation();
    } catch (const console::Failure& failure) {
        if (subject) *subject = failure.subject();
        return failure.condition();
    }
    ADD_FAILURE() << "no failure raised";
    return console::Condition::illegalFunctionCall;
}

}  // namespace platform_test
