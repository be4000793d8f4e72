// Two runs appending to one collection at once (xargs -P, two terminals):
// each write is one whole message or more, so the collection holds every
// message of both, each whole and each log's in its order.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "e2e/e2e.h"
#include "support/loop_model.h"

namespace {

// Messages of one sender, of many sizes, some with lines longer than the
// 1023 bytes of a line; the body lines name their message, so a message cut
// into by the other run shows.
std::vector<std::string> messages_of(const std::string& id, int count) {
    std::vector<std::string> out;
    for (int m = 0; m < count; ++m) {
        std::string text = "00001/00001 " + id + "  sender           message " + std::to_string(m) + "\r\n";
        int lines = 1 + (m * 7) % 40;
        for (int k = 0; k < lines; ++k) {
            std::size_t length = (m + k) % 23 == 0 ? 2500 : 20 + (m * 13 + k * 5) % 60;
            std::string line = id + " " + std::to_string(m) + "/" + std::to_string(k) + " ";
            line.resize(length, static_cast<char>('a' + (m + k) % 26));
            text += line + "\r\n";
        }
        out.push_back(text);
    }
    return out;
}

// The collection cut at its header lines.
std::vector<std::string> cut_at_headers(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find("\r\n00001/00001 ", at);
        next = next == std::string::npos ? text.size() : next + 2;
        out.push_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

TEST(Appending, TwoRunsAtOnceKeepEveryMessageWhole) {
#ifdef _WIN32
    // kestorin appends through a handle that may only append, which Windows
    // writes at the end as one piece; wine moves to the end and writes, so two
    // processes can write over each other there, and only a real Windows shows it.
    GTEST_SKIP() << "wine does not append atomically between processes";
#endif
    const std::vector<std::string> a = messages_of("AAA00001", 3000);
    const std::vector<std::string> b = messages_of("BBB00002", 3000);
    std::string log_a, log_b;
    for (const auto& m : a) log_a += m;
    for (const auto& m : b) log_b += m;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string dir = scratch_dir();
        write_file(dir + "/a.log", log_a);
        write_file(dir + "/b.log", log_b);
        RunResult first, second;
        std::thread other([&] { second = run_kestorin({"-v", "b.log", "all.log"}, run_in(dir)); });
        first = run_kestorin({"-v", "-o", "all.log", "a.log"}, run_in(dir));
        other.join();
        ASSERT_EQ(first.status, 0);
        ASSERT_EQ(second.status, 0);

        const std::string all = read_file(dir + "/all.log");
        ASSERT_EQ(all.size(), log_a.size() + log_b.size());
        std::size_t next_a = 0, next_b = 0;
        for (const std::string& message : cut_at_headers(all)) {
            if (next_a < a.size() && message == a[next_a]) {
                ++next_a;
            } else if (next_b < b.size() && message == b[next_b]) {
                ++next_b;
            } else {
                FAIL() << "a message was cut into, after " << next_a << " of the one log and " << next_b
                       << " of the other: " << escaped(message.substr(0, 200));
            }
        }
        EXPECT_EQ(next_a, a.size());
        EXPECT_EQ(next_b, b.size());
    }
}

#ifndef _WIN32
// Four pipe-fed runs appending to one collection at once: what the first
// message not found whole in it was cut into, or "" when every message is
// whole. Each feeder hands its log over a message a write, as a program
// that produces it does.
std::string first_cut_of_four_appenders(const std::vector<std::string>& ids,
                                        const std::vector<std::vector<std::string>>& logs) {
    const std::string dir = scratch_dir();
    std::vector<RunResult> results(ids.size());
    std::vector<std::thread> runs;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        runs.emplace_back([&, k] {
            std::size_t next = 0;
            auto source = [&](char* buffer, std::size_t size) -> std::size_t {
                return next < logs[k].size() ? logs[k][next++].copy(buffer, size) : 0;
            };
            RunOptions options = run_in(dir);
            options.stdout_file = dir + "/all.log";
            options.stdout_append = true;
            results[k] = run_kestorin_streaming({"-d", "-v"}, source, [](const char*, std::size_t) {}, options);
        });
    }
    for (auto& run : runs) run.join();
    std::size_t total = 0;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        EXPECT_EQ(results[k].status, 0);
        EXPECT_EQ(results[k].err, "");
        for (const auto& m : logs[k]) total += m.size();
    }
    const std::string all = read_file(dir + "/all.log");
    EXPECT_EQ(all.size(), total);
    std::vector<std::size_t> next(ids.size(), 0);
    for (const std::string& message : cut_at_headers(all)) {
        bool found = false;
        for (std::size_t k = 0; k < ids.size() && !found; ++k) {
            if (next[k] < logs[k].size() && message == logs[k][next[k]]) {
                ++next[k];
                found = true;
            }
        }
        if (!found) return escaped(message.substr(0, 200));
    }
    for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(next[k], logs[k].size());
    return "";
}
#endif

// zcat old.log.gz | kestorin ... >> collection, four at once: input from a
// pipe comes in short reads, yet while more is waiting nothing is written
// in the middle of a message, so the collection still holds every message
// whole.
TEST(Appending, PipeFedRunsKeepEveryMessageWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "wine does not append atomically between processes";
#else
    // The four runs are started from four threads of this program, and
    // qemu-user's fork of a program with threads running can hang before the
    // child becomes kestorin (the test once waited there for ten minutes).
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the program runs under an emulator";
    const std::vector<std::string> ids = {"AAA00001", "BBB00002", "CCC00003", "DDD00004"};
    std::vector<std::vector<std::string>> logs;
    for (const auto& id : ids) logs.push_back(messages_of(id, 1500));
    // A feeder kept off the processor for over 10 ms inside a message makes
    // its run write what it holds, as a live log must be written; on a busy
    // machine that happens now and then (once in CI on two processors). The
    // fault this guards against cut messages in every run, so the runs are
    // tried up to three times, and one whole collection is enough.
    std::string cut;
    for (int attempt = 0; attempt < 3; ++attempt) {
        cut = first_cut_of_four_appenders(ids, logs);
        if (cut.empty()) break;
        std::cout << "[   NOTE   ] a message was cut in attempt " << attempt + 1 << ": " << cut << "\n";
    }
    EXPECT_EQ(cut, "") << "a message was cut in every attempt";
#endif
}

}  // namespace
