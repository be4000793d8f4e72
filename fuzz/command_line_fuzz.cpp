// The command line through the real option processing and filter, in a
// scratch folder, so that criteria, option files, InFILE and OutFILE are all
// exercised without touching anything outside it.
//
// The input is split at "\n%%\n": the first part holds the arguments, one a
// line; the next three become the files "1", "2" and "3". The folder also
// holds a folder "d", a hard link "h" to "1" and a symbolic link "s" to "2".
// Standard input is "1", standard output appends to "3".
//
// Every input runs twice, in one pass and on several cores in tiny segments,
// which must agree byte for byte: every file, every message, the status.
// After every run: a failing run has changed nothing; a run that filtered has
// appended to (or with -w rewritten) exactly one file, with what the model
// says for its inputs, one after another (converted code by code after -8
// unless -p), their header lines after their names under -l, the count of
// their senders after them under -c; no descriptor is left open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/filter_files.h"
#include "control/run_settings.h"
#include "control/streams.h"
#include "filter/header.h"
#include "filter/criteria.h"
#include "filter/parallel_filter.h"
#include "fuzz_support.h"
#include "support/cp932_reference.h"
#include "support/loop_model.h"

namespace fs = std::filesystem;

namespace {

const std::string SEPARATOR = "\n%%\n";

struct Entry {
    ino_t inode = 0;
    std::string bytes;  // a regular file's contents, or a link's target
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const fs::path& dir) {
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0) continue;
        Entry e;
        e.inode = st.st_ino;
        if (S_ISREG(st.st_mode)) {
            int fd = open(it->path().c_str(), O_RDONLY);
            e.bytes = contents(fd);
            close(fd);
        } else if (S_ISLNK(st.st_mode)) {
            e.bytes = fs::read_symlink(it->path(), ec).string();
        }
        s[it->path().lexically_relative(dir).string()] = e;
    }
    return s;
}

const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "kestorin-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

void write_whole(const std::string& name, std::string_view bytes) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
}

// No absolute path and no "..": every name stays inside the scratch folder.
std::string inside(std::string arg) {
    if (!arg.empty() && arg[0] == '/') arg[0] = '_';
    for (std::size_t i = 1; i < arg.size(); ++i)
        if (arg[i] == '.' && arg[i - 1] == '.') arg[i] = '_';
    return arg;
}

ModelSettings settings_of_the_run() {
    ModelSettings s;
    s.switches = run_settings.filter;
    for (const auto& slot : search_tables.ids) if (slot[0]) s.ids.emplace_back(slot.data());
    for (const auto& slot : search_tables.handles) if (slot[0]) s.handles.emplace_back(slot.data());
    for (const auto& slot : search_tables.keywords) if (slot[0]) s.keywords.emplace_back(slot.data());
    return s;
}

ino_t inode_of(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inode_of_name(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? st.st_ino : 0;
}

const Entry* by_inode(const Snapshot& s, ino_t inode) {
    for (const auto& [name, e] : s)
        if (e.inode == inode) return &e;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Taken afresh each run: libFuzzer keeps descriptors of its own between
    // runs (its symbolizer pipes, for one).
    const int free_fd = lowest_free_descriptor();
    static const fs::path home = fs::current_path();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        std::size_t next = input.find(SEPARATOR, at);
        parts.push_back(input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos || parts.size() == 4) break;
        at = next + SEPARATOR.size();
    }
    std::vector<std::string> args = {"kestorin"};
    if (!parts[0].empty()) {
        for (std::size_t at = 0; args.size() < 64;) {
            std::size_t next = parts[0].find('\n', at);
            std::string_view arg = parts[0].substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
            args.push_back(inside(std::string(arg.substr(0, arg.find('\0')))));
            if (next == std::string_view::npos) break;
            at = next + 1;
        }
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Each run twice: in one pass, and with every regular file cut into
    // segments after each newline on several cores. Both must agree with
    // the model, and with each other in every file, message and status.
    struct Ran {
        ExitStatus status = ExitStatus::success;
        std::string messages;
        std::map<std::string, std::string> files;
    };
    auto run = [&](const ParallelShape& shape, Ran& ran) {
        parallel_shape = shape;
        // A fresh folder for every run.
        const fs::path& dir = scratch();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
        if (chdir(dir.c_str()) != 0) std::abort();
        for (int i = 1; i <= 3; ++i) write_whole(std::to_string(i), i < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(i)] : "");
        fs::create_directory("d", ec);
        fs::create_hard_link("1", "h", ec);
        fs::create_symlink("2", "s", ec);
        const Snapshot before = snapshot(dir);

        set_defaults();
        const int stdin_fd = open("1", O_RDONLY);
        const int stdout_fd = open("3", O_WRONLY | O_APPEND);
        Streams streams{stdin_fd, stdout_fd};

        const int saved_stderr = dup(2);
        const int messages = memfd_create("messages", 0);
        dup2(messages, 2);
        FileNames files;
        ExitStatus status = parse_command_line(static_cast<int>(argv.size()) - 1, argv.data(), files);
        if (status == ExitStatus::success) status = open_streams(files, streams);
        const bool opened = status == ExitStatus::success;
        ModelSettings settings;
        std::vector<ino_t> in_inodes;  // the files read, in order
        std::vector<std::string> in_names;  // their names as given, "" for standard input
        ino_t out_inode = 0;
        bool rewritten = false, utf8_output = false;
        if (opened) {
            utf8_output = run_settings.utf8 && !run_settings.keep_shift_jis;
            settings = settings_of_the_run();
            out_inode = inode_of(streams.output);
            if (files.output_option && files.input_count > 0) {
                // "-" is standard input, which a first read takes to its end
                // (the files here are far smaller than a read): a later one
                // reads nothing (inode 0).
                bool stdin_read = false;
                for (int i = 0; i < files.input_count; ++i) {
                    const bool standard = std::string_view(files.inputs[i]) == "-";
                    in_inodes.push_back(!standard ? inode_of_name(files.inputs[i]) : stdin_read ? 0 : inode_of(stdin_fd));
                    stdin_read = stdin_read || standard;
                    in_names.emplace_back(files.inputs[i]);
                }
            } else {
                in_inodes.push_back(inode_of(streams.input));
                in_names.emplace_back(files.input_count > 0 ? files.inputs[0] : "");
            }
            rewritten = files.output != nullptr && run_settings.output_mode == OutputMode::overwrite;
            // Closes both streams.
            status = filter_files(files, streams);
        }
        dup2(saved_stderr, 2);
        close(saved_stderr);
        ran.status = status;
        ran.messages = contents(messages);
        close(messages);
        if (!opened || streams.input != stdin_fd) close(stdin_fd);
        if (!opened || streams.output != stdout_fd) close(stdout_fd);

        const Snapshot after = snapshot(dir);
        for (const auto& [name, e] : after) ran.files[name] = e.bytes;
        if (chdir(home.c_str()) != 0) std::abort();
        if (lowest_free_descriptor() != free_fd) wrong("a descriptor was left open");
        if (!opened) {
            if (after != before)
                wrong("a failing run (status " + std::to_string(static_cast<int>(status)) + ") changed the folder");
            return;
        }
        if (status != ExitStatus::success) wrong("reading or writing a scratch file failed");
        std::string produced;
        std::vector<ModelSender> senders;
        ModelSeen seen;  // -n: one set for all the logs of the run
        auto encoded = [&](const std::string& cp932) { return utf8_output ? reference_stream_utf8(cp932) : cp932; };
        for (std::size_t k = 0; k < in_inodes.size(); ++k) {
            const Entry* log = in_inodes[k] != 0 ? by_inode(before, in_inodes[k]) : nullptr;
            if (log == nullptr && in_inodes[k] != 0) wrong("an input is no file of the folder");
            ModelResult m = model_filter(log != nullptr ? log->bytes : std::string(), settings, seen);
            senders.insert(senders.end(), m.senders.begin(), m.senders.end());
            if (!settings.switches.list_headers) {
                // Each log's output is a stream of its own, in UTF-8 after -8.
                produced += encoded(m.out);
                continue;
            }
            // A listed header after its log's name, the name never converted.
            for (std::size_t at = 0; at < m.out.size();) {
                std::size_t end = m.out.find('\n', at) + 1;
                produced += (in_names[k].empty() ? "" : in_names[k] + ":") + encoded(m.out.substr(at, end - at));
                at = end;
            }
        }
        if (settings.switches.count_senders) produced += encoded(model_counts(senders));
        for (const auto& [name, e] : after) {
            auto was = before.find(name);
            if (e.inode == out_inode && !fs::is_symlink(dir / name, ec)) {
                std::string old = was == before.end() || rewritten ? "" : was->second.bytes;
                if (e.bytes != old + produced)
                    wrong("output " + name + " is not what the model says\nmodel:   " + escaped(old + produced) +
                          "\nprogram: " + escaped(e.bytes));
            } else if (was == before.end() || was->second != e) {
                wrong(name + " changed, and is not the output");
            }
        }
        for (const auto& [name, e] : before)
            if (after.find(name) == after.end()) wrong(name + " disappeared");
    };
    Ran one_pass, on_cores;
    run(ParallelShape{0, 1, host_read_at}, one_pass);
    run(ParallelShape{1, 3, host_read_at}, on_cores);
    parallel_shape = ParallelShape{};
    if (one_pass.status != on_cores.status) wrong("the status differs on several cores");
    if (one_pass.messages != on_cores.messages)
        wrong("the messages differ on several cores\none pass: " + escaped(one_pass.messages) +
              "\non cores: " + escaped(on_cores.messages));
    if (one_pass.files != on_cores.files) wrong("the files differ on several cores");
    return 0;
}
