/*
 * Lists the variants that tests are made for, and switches the program's choice around each test.
 */
#include "support/each_vectors.h"

std::vector<Vectors> built_vectors() {
    std::vector<Vectors> built;
    for (Vectors each : ALL_VECTORS)
        if (vectors_built(each)) built.push_back(each);
    return built;
}

void PrintTo(Vectors vectors, std::ostream* os) { *os << vectors_name(vectors); }

std::string vectors_test_name(const testing::TestParamInfo<Vectors>& info) { return vectors_name(info.param); }

void InEachVectors::SetUp() {
    // Saved before the skip, because TearDown runs after a skipped SetUp too and would otherwise
    // set the default of started_.
    started_ = vectors_in_use();
    if (!vectors_run_here(GetParam())) GTEST_SKIP() << "this processor cannot run " << vectors_name(GetParam());
    use_vectors(GetParam());
}

void InEachVectors::TearDown() { use_vectors(started_); }
