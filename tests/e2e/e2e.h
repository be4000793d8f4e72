// Shared pieces of the end-to-end tests: expected messages and a tiny log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/messages.h"
#include "support/run.h"
#include "support/sjis.h"

enum class Lang { ja, en };

// The device that swallows every byte and reads as empty.
#ifdef _WIN32
inline const std::string NULL_DEVICE = "NUL";
#else
inline const std::string NULL_DEVICE = "/dev/null";
#endif

// A build under AddressSanitizer or ThreadSanitizer (the program is built
// alike) maps shadow memory beyond any address-space limit a test sets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SANITIZED_BUILD = true;
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif

inline const char* lang_name(Lang lang) { return lang == Lang::ja ? "Japanese" : "English"; }

enum class Text { cp932, utf8 };

// What a run writes to standard error: the named messages, in order (in
// UTF-8 after -8).
inline std::string said(const std::vector<std::string>& names, Lang lang, Text text = Text::cp932) {
    std::string out;
    for (const auto& name : names) {
        Message m = expected_message(name);
        out += lang == Lang::en ? m.en : text == Text::utf8 ? m.ja_utf8 : m.ja;
    }
    return out;
}

// What a run that reads many logs (-o) writes to standard error about a
// file: the message, then a line naming the file and the reason (a name of
// the fixture without its "reason_" prefix, such as "missing").
inline std::string said_about(const std::string& message, const std::string& file, const std::string& reason,
                              Lang lang, Text text = Text::cp932) {
    return said({message}, lang, text) + "  " + file + ": " + said({"reason_" + reason}, lang, text);
}

// CP932 with CR LF line ends, as a DOS capture holds it, from UTF-8 with LF.
inline std::string dos(std::string_view utf8) {
    std::string text;
    for (char c : sjis(utf8)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

// Two five-digit-room messages after one line of preamble. The second
// message's handle and title look like options, for the value rules.
struct TinyLog {
    std::string preamble = dos("前置きの行\n");
    std::string first = dos(
        "00001/00002 ABC01234  ぴよこ           春の新作\n"
        "　本文その一\n");
    std::string second = dos(
        "00002/00002 XYZ98765  -x               -?について\n"
        "　本文その二\n");
    std::string all() const { return preamble + first + second; }
};

// A run in the folder dir, fed input on standard input.
inline RunOptions run_in(const std::string& dir, const std::string& input = {}) {
    RunOptions options;
    options.cwd = dir;
    options.input = input;
    return options;
}

inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string show_args(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += "[" + a + "]";
    return text;
}

// A log, the options to filter it with, and every byte the run must write.
struct BytesCase {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string output;
};

enum class Feed { piped, piped_and_named };

// Each case fed on standard input (and, with piped_and_named, once more as
// InFILE into an OutFILE): status 0, nothing on standard error, exactly the
// output.
inline void expect_outputs(const std::vector<BytesCase>& cases, Feed feed = Feed::piped) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult piped = run_kestorin(c.args, run_in("", c.input));
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, c.output);
        if (feed == Feed::piped) continue;

        std::string dir = scratch_dir();
        write_file(dir + "/in.log", c.input);
        RunResult named = run_kestorin(concat(c.args, {"in.log", "out.log"}), run_in(dir));
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(named.err, "");
        EXPECT_EQ(read_file(dir + "/out.log"), c.output);
    }
}
