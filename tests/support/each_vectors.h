// Tests run in every variant of the vector code this build has, one test a
// variant (FilterLog.Name/avx2), so that a fault in any of them fails on
// any machine that can run it; the others are skipped there, and CI runs
// them on its other builds (the plain and the AArch64 ones).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vectors/vector_choice.h"

std::vector<Vectors> built_vectors();
void PrintTo(Vectors vectors, std::ostream* os);
std::string vectors_test_name(const testing::TestParamInfo<Vectors>& info);

// A fixture whose tests run in the variant of their parameter, and then
// leave the one the program started with.
class InEachVectors : public testing::TestWithParam<Vectors> {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    Vectors started_ = Vectors::plain;
};

#define KESTORIN_IN_EACH_VECTORS(Suite) \
    INSTANTIATE_TEST_SUITE_P(, Suite, testing::ValuesIn(built_vectors()), vectors_test_name)
