// File names exactly as typed: characters inside and outside Shift-JIS and
// any code page, a folder named in Hangul, a path longer than MAX_PATH, as
// InFILE, OutFILE, -o and -f. A name that a code page would turn into a
// look-alike must reach its own file, never the look-alike's.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e.h"
#include "support/cp932_reference.h"

namespace {

// Folders within folders, 275 characters in all: with the scratch folder
// before them, past the 260 of MAX_PATH.
std::string deep_folders() {
    std::string path;
    for (int i = 0; i < 25; ++i) path += "長いフォルダーの名前/";
    return path;
}

TEST(Names, FilesAreOpenedByTheNamesTyped) {
    const TinyLog log;
    const std::string decoy = dos("別のファイル\n");
    const std::vector<std::string> names = {
        "café.log",            // é is in code page 1252, not in 932
        "한국.log",            // in no Japanese or Western code page
        "😀.log",              // beyond the Basic Multilingual Plane
        "会議室.log",          // in 932, not in 1252
        "ソ表.log",            // trail bytes 5C in Shift-JIS
        "한국폴더/😀山田.log",  // a folder of its own
        deep_folders() + "ログ.log",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string dir = scratch_dir();
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(utf8_path(path).parent_path());
        write_file(path, log.all());
        // The look-alike a best-fit mapping would open instead.
        write_file(dir + "/cafe.log", decoy);
        // An option file named in the same characters.
        const std::string opts = "opts " + name.substr(name.rfind('/') + 1);
        write_file(dir + "/" + opts, "-v\r\n");

        RunOptions options = run_in(dir);
        options.arguments_in_utf8 = true;
        RunResult named = run_kestorin({"-v", name, name + ".out"}, options);
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(named.err, "");
        EXPECT_EQ(read_file(path + ".out"), log.all());

        RunResult many = run_kestorin({"-w", "-v", "-o", name + ".out", name, name}, options);
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(read_file(path + ".out"), log.all() + log.all());

        RunResult from_file = run_kestorin({"-f", opts, name}, options);
        EXPECT_EQ(from_file.status, 0);
        EXPECT_EQ(from_file.out, log.all());

        // Reading a file into itself is refused by the same names.
        RunResult itself = run_kestorin({"-v", name, name}, options);
        EXPECT_EQ(itself.status, 3);
        EXPECT_EQ(read_file(path), log.all());
        EXPECT_EQ(read_file(dir + "/cafe.log"), decoy);
    }
}

// A folder named in Hangul is refused as an input, like any folder.
TEST(Names, AFolderIsNoLog) {
    const std::string dir = scratch_dir();
    std::filesystem::create_directories(utf8_path(dir + "/한국폴더"));
    RunOptions options = run_in(dir);
    options.arguments_in_utf8 = true;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"한국폴더"}, {"-o", "-", "한국폴더"}}) {
        RunResult r = run_kestorin(args, options);
        EXPECT_EQ(r.status, 3);
#ifdef _WIN32
        // Named in the messages' Shift-JIS, which has no Hangul.
        const std::string name_said = "????";
#else
        const std::string name_said = "한국폴더";
#endif
        EXPECT_EQ(r.err, args[0] == "-o" ? said_about("input_open_error", name_said, "folder", Lang::ja)
                                         : said({"input_open_error"}, Lang::ja));
    }
}

// An -o line names its file in the option file's own text: Shift-JIS, or
// UTF-8 after -8. Windows holds the name as characters; elsewhere a name is
// the bytes it was given.
TEST(Names, OutputNamedInAnOptionFile) {
    const TinyLog log;
#ifdef _WIN32
    const std::string from_shift_jis = "会議室.out";
#else
    const std::string from_shift_jis = sjis("会議室.out");
#endif
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 after -8" : "Shift-JIS");
        const std::string dir = scratch_dir();
        write_file(dir + "/in.log", log.all());
        write_file(dir + "/opts", utf8 ? "-v\r\n-o 会議室.out\r\n" : sjis("-v\r\n-o 会議室.out\r\n"));
        std::vector<std::string> args = {"-f", "opts", "in.log"};
        if (utf8) args.insert(args.begin(), "-8");
        RunResult r = run_kestorin(args, run_in(dir));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string out = read_file(dir + "/" + (utf8 ? std::string("会議室.out") : from_shift_jis));
        EXPECT_EQ(out, utf8 ? reference_utf8(log.all()).value_or("") : log.all());
    }
}

}  // namespace
