// -c's table past what 32 bits hold: each sender's count and the total keep
// every message, and the order (most first) follows the whole count.
#include "filter/sender_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "log_lines.h"
#include "support/descriptors.h"
#include "support/files.h"
#include "textio/writer.h"

namespace {

std::string written_counts() {
    const std::string path = scratch_dir() + "/counts";
    const int out = create_to_write(path);
    writer_open(out);
    write_sender_counts();
    writer_flush();
    close_fd(out);
    return read_file(path);
}

TEST(SenderCount, CountsPastTwoToTheThirtyTwo) {
    const TestLine many(room3_header("ABC00001", "many", "t"));
    const TestLine few(room3_header("ABC00002", "few", "t"));
    const TestLine most(room3_header("ABC00003", "most", "t"));
    constexpr std::uint64_t two32 = std::uint64_t{1} << 32;
    clear_sender_counts();
    // Crossing 2^32 by steps, and past it at once: a 32-bit count would
    // hold 1 and 5 here, and sort both after the sender of 3.
    ASSERT_TRUE(count_sender_times(many, HeaderKind::room3, two32 - 1));
    ASSERT_TRUE(count_sender(many, HeaderKind::room3));
    ASSERT_TRUE(count_sender(many, HeaderKind::room3));
    ASSERT_TRUE(count_sender_times(few, HeaderKind::room3, 3));
    ASSERT_TRUE(count_sender_times(most, HeaderKind::room3, 3 * two32 + 5));
    EXPECT_EQ(written_counts(),
              "12884901893 ABC00003  most\n"
              "4294967297 ABC00001  many\n"
              "      3 ABC00002  few\n"
              "17179869193 total\n");
    clear_sender_counts();
}

}  // namespace
