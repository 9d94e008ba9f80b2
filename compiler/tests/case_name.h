// The name each row of a table test runs under: the row's own `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace hlsl::testing {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace hlsl::testing
