// The check of -o's InFILEs before the output is opened, on threads in
// rounds: every InFILE that fails is said once, in the order given, however
// many fail and however they fall on the threads' shares.
#include "control/streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/run_settings.h"
#include "filter/parallel_filter.h"
#include "messages/catalogue.h"
#include "support/files.h"
#include "support/loop_model.h"

namespace {

// Builds the expected standard error while laying out the files, by walking the inputs in index
// order, so the comparison checks order, duplicates and omissions at once.
TEST(Streams, EveryFailingInputIsSaidInOrder) {
    constexpr int COUNT = 3000;
    struct Case {
        const char* what;
        // Takes the thread count as well as the index, so a case can follow the split: with 3
        // workers, "one thread's share" removes inputs 1, 4, 7 and so on.
        bool (*missing)(int i, int workers);
    };
    const Case cases[] = {
        {"every one", [](int, int) { return true; }},
        {"one thread's share", [](int i, int workers) { return i % workers == 1; }},
        {"runs with gaps", [](int i, int) { return i >= 100 && i < 2900 && i % 13 != 0; }},
        {"the last alone", [](int i, int) { return i == COUNT - 1; }},
    };
    const std::string dir = scratch_dir();
    const std::string out = dir + "/out";
    std::vector<std::string> names;
    for (int i = 0; i < COUNT; ++i) names.push_back(dir + "/" + std::to_string(i));
    // These pointers refer to the buffers of the strings in names, so names must be complete
    // before this loop and must not change while inputs is in use.
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    const std::string message(catalogue_text(MessageId::input_open_error, Language::english));
    const std::string missing(reason_text(FileReason::missing, Language::english));
    for (int workers : {2, 3, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(workers) + " threads");
            std::string expected;
            for (int i = 0; i < COUNT; ++i) {
                // The previous case may have left this file behind. Removing a name that does not
                // exist is no error here.
                std::filesystem::remove(utf8_path(names[static_cast<std::size_t>(i)]));
                if (c.missing(i, workers)) expected += message + "  " + names[static_cast<std::size_t>(i)] + ": " + missing + "\n";
                else write_file(names[static_cast<std::size_t>(i)], "log\r\n");
            }
            set_defaults();
            set_message_language(Language::english);
            run_settings.output_option = true;
            parallel_shape = ParallelShape{0, workers};
            FileNames files;
            files.output_option = true;
            files.inputs = inputs.data();
            files.input_count = COUNT;
            files.output = out.c_str();
            Streams streams;
            testing::internal::CaptureStderr();
            const ExitStatus status = open_streams(files, streams);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, ExitStatus::file_failed);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, up to 3000
            // lines each; the first 400 bytes are enough.
            EXPECT_TRUE(err == expected) << "not each failure once, in order: " << escaped(err.substr(0, 400));
            // Each case has at least one missing input, so the output must never have been
            // created.
            EXPECT_FALSE(file_exists(out));
        }
    }
    // parallel_shape is global, so the default goes back for later tests in this process.
    parallel_shape = ParallelShape{};
    set_defaults();
}

}  // namespace
