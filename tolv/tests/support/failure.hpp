#pragma once
// The message chain of a failing step, outermost first, as the final error report shows it.
//
//   EXPECT_EQ(failure([&] { run(ctx, args); }), (Chain{"list states for P", "project 'P' not found"}));
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "youtrack_client/error.hpp"

namespace tolv::testing {

using Chain = std::vector<std::string>;

// The chain of what `step` throws; a test failure (and an empty chain) when it throws nothing.
template <class Step>
Chain failure(Step&& step) {
    try {
        step();
    } catch (...) {
        return youtrack_client::error_chain(std::current_exception());
    }
    ADD_FAILURE() << "the step did not fail";
    return {};
}

}  // namespace tolv::testing
