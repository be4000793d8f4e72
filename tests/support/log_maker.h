// Generated logs for the model test: lines that matter to the rules and near
// misses of them, with switches, criteria and how the log is read.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/loop_model.h"

struct ModelCase {
    std::vector<std::string> pieces;  // the log, in the pieces it was made of
    ModelSettings settings;
    std::size_t block = 0;  // read block size; 0: the normal one
    bool pipe = false;      // fed through a pipe (short reads) instead of a file
    // Read on several cores too (a file), cut into segments of this many
    // bytes: 1 puts a segment's start after every newline.
    std::size_t segment = 1;
    int workers = 2;
    bool utf8 = false;  // -8: the output converted to UTF-8
    std::string log() const {
        std::string s;
        for (const auto& p : pieces) s += p;
        return s;
    }
};

// Logs made of the lines that matter to the rules, and near misses of them.
class LogMaker {
public:
    explicit LogMaker(unsigned long seed) : rng_(static_cast<std::mt19937::result_type>(seed)) {}

    ModelCase make() {
        ModelCase c;
        ModelSettings& s = c.settings;
        s.switches.exclude_room3 = chance(8);
        s.switches.exclude_room5 = chance(8);
        s.switches.enable_home_party = chance(2);
        s.switches.enable_dated_listing = chance(2);
        s.switches.invert = chance(4);
        s.switches.titles_always = chance(3);
        s.switches.initial_display = !chance(3);
        s.switches.prompt_tracking = chance(2);
        s.switches.list_headers = chance(5);
        s.switches.count_senders = chance(5);
        s.switches.each_message_once = chance(3);
        int lines = pick(1, 60);
        for (int i = 0; i < lines; ++i) c.pieces.push_back(line() + line_end());
        // The same room read again: a title list, a later reading (the count
        // after "/" grown, a line edited), or a copy saved with other line ends.
        if (s.switches.each_message_once || chance(6))
            for (int k = pick(0, 3); k > 0; --k) read_again(c.pieces);
        if (chance(30)) c.pieces.insert(c.pieces.begin() + pick(0, static_cast<int>(c.pieces.size())), "\x1A");
        // Criteria from the IDs, handles and titles the log may hold, and others.
        for (int i = pick(0, 4); i > 0; --i) s.ids.push_back(chance(4) ? lower(one_of(ids_)) : one_of(ids_));
        if (chance(10)) s.ids.push_back("AB012345");
        for (int i = pick(0, 3); i > 0; --i) s.handles.push_back(part(one_of(handles_)));
        for (int i = pick(0, 3); i > 0; --i) s.keywords.push_back(part(one_of(titles_)));
        const std::size_t blocks[] = {0, 1025, 1026, 1027, 1100, 2047, 2048, 2049, 4096, 4097};
        c.block = chance(3) ? static_cast<std::size_t>(pick(1025, 9000)) : blocks[pick(0, 9)];
        c.pipe = chance(5);
        const std::size_t segments[] = {1, 1, 2, 3, 17, 64, 257, 1000, 4096};
        c.segment = segments[pick(0, 8)];
        c.workers = pick(2, 4);
        c.utf8 = chance(4);
        return c;
    }

private:
    void read_again(std::vector<std::string>& pieces) {
        const int n = static_cast<int>(pieces.size());
        const int from = pick(0, n - 1), to = pick(from + 1, std::min(n, from + 25));
        const bool titles = chance(3), recount = chance(2), edited = chance(4);
        const int ends = pick(0, 2);  // as they were, LF, CR LF
        std::vector<std::string> copy;
        for (int i = from; i < to; ++i) {
            std::string p = pieces[static_cast<std::size_t>(i)];
            const std::size_t slash = p.find('/');
            const bool header_like = slash == 3 || slash == 5 || slash == 8 || (slash > 30 && slash < 40);
            if (titles && !header_like) continue;
            // The same header over another first line: another message.
            if (edited && !header_like && chance(3)) p = body() + line_end();
            if (recount && (slash == 3 || slash == 5))
                for (std::size_t d = slash + 1; d < p.size() && p[d] >= '0' && p[d] <= '9'; ++d)
                    p[d] = static_cast<char>('0' + pick(0, 9));
            const bool crlf = p.size() >= 2 && p.compare(p.size() - 2, 2, "\r\n") == 0;
            const bool lf = !crlf && !p.empty() && p.back() == '\n';
            if (ends == 1 && crlf) p.erase(p.size() - 2, 1);
            if (ends == 2 && lf) p.insert(p.size() - 1, "\r");
            copy.push_back(p);
        }
        // A title list comes before its messages as often as after them.
        const int at = titles && chance(2) ? from : chance(2) ? static_cast<int>(pieces.size()) : pick(0, n);
        pieces.insert(pieces.begin() + at, copy.begin(), copy.end());
    }

    bool chance(int one_in) { return pick(1, one_in) == 1; }
    int pick(int lo, int hi) { return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(rng_); }
    template <typename T>
    const T& one_of(const std::vector<T>& v) { return v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))]; }

    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(0, 9));
        return s;
    }
    std::string padded(std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    }
    // A piece of a handle or title: the criterion that selects it.
    std::string part(const std::string& s) {
        std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1));
        return s.substr(at, static_cast<std::size_t>(pick(1, 44)));
    }
    std::string id() { return chance(6) ? "********" : chance(10) ? lower(one_of(ids_)) : one_of(ids_); }

    std::string header() {
        std::string h;
        switch (pick(0, 3)) {
        case 0: h = digits(3) + "/" + digits(3) + "   " + id() + "  " + padded(one_of(handles_), 16) + "  " + one_of(titles_); break;
        case 1: h = digits(5) + "/" + digits(5) + " " + id() + "  " + padded(one_of(handles_), 16) + " " + one_of(titles_); break;
        case 2: h = digits(3) + "  [" + digits(2) + "/" + digits(2) + "/" + digits(2) + " " + digits(2) + ":" + digits(2) + "]  " + id() + "      " + one_of(titles_); break;
        default: h = std::string(" ") + digits(1) + "  " + padded(one_of(handles_), 16) + "  " + id() + "  " + digits(2) + "/" + digits(2) + " " + digits(2) + ":" + digits(2); break;
        }
        // Near misses and cut headers.
        switch (pick(0, 9)) {
        case 0: h[static_cast<std::size_t>(pick(0, static_cast<int>(h.size()) - 1))] = one_of(noise_); break;
        case 1: h.resize(static_cast<std::size_t>(pick(0, static_cast<int>(h.size())))); break;
        case 2: h.insert(static_cast<std::size_t>(pick(0, static_cast<int>(h.size()))), 1, '\0'); break;
        case 3: h.insert(static_cast<std::size_t>(pick(0, 20)), "/"); break;
        default: break;
        }
        return h;
    }

    std::string prompt() {
        const std::vector<std::string> prompts = {
            "- FSIG012 MES(10):", "- FSIG012 MES(A1): more", "- FSIG01 MES(10):", "- FSIG012 MES(1A):",
            "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "01 \x8E\x47\x92\x6B", "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "01",
            "CCS(A)>", "CCS(A)> cmd", "CCS(12)>", "CCS()>", "\x81\x84", "\x81\x84 \x91\xB1", " \x81\x84", "\x81\x83",
        };
        std::string p = one_of(prompts);
        if (chance(8)) p.resize(static_cast<std::size_t>(pick(0, static_cast<int>(p.size()))));
        return p;
    }

    std::string body() {
        std::string b;
        for (int n = pick(0, 30); n > 0; --n) {
            switch (pick(0, 6)) {
            case 0: b += "\x96\x7B\x95\xB6"; break;  // 本文
            case 1: b += one_of(noise_); break;
            case 2: b += "/"; break;
            default: b += static_cast<char>(pick('a', 'z')); break;
            }
        }
        return b;
    }

    // Body lines that begin as a header or a prompt would and then miss it:
    // digits with "/" at the columns the layouts have it, or near them, or a
    // prompt's first bytes. Many pass the reader's first tests.
    std::string near_miss() {
        std::string s;
        switch (pick(0, 3)) {
        case 0: {
            const int columns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            int slash = columns[pick(0, 8)];
            s = digits(slash) + "/" + digits(pick(0, 6)) + std::string(static_cast<std::size_t>(pick(0, 4)), ' ');
            break;
        }
        case 1:  // a dated listing's digit at 1 and "/" about column 34
            s = std::string(" ") + digits(1) + "  " + padded(one_of(handles_), 16) + "  " + id() + "  " + digits(pick(1, 3)) +
                "/" + digits(2);
            break;
        case 2: s = digits(3) + "  [" + digits(2) + "/" + digits(pick(1, 2)) + "/"; break;
        default: {
            const std::vector<std::string> starts = {"- F", "- FSIG", "CCS(", "C", "-", "\x81\x7C", "\x81\x7C\x89\xEF",
                                                     "\x81\x84", "\x81", "\x83\x84"};
            s = one_of(starts);
            break;
        }
        }
        if (!s.empty() && chance(3)) s[static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1))] = one_of(noise_);
        return s + body();
    }

    // Lines around the 1023-byte limit, with a header or prompt in front so
    // that the piece after the cut or the 1023rd byte matters.
    std::string long_line() {
        const int lengths[] = {1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 3000};
        std::size_t n = static_cast<std::size_t>(lengths[pick(0, 8)] + pick(-1, 1));
        std::string s = chance(2) ? header() : body();
        s.resize(n, one_of(noise_));
        if (s.size() > 1023 && chance(3)) s.replace(1023, std::min<std::size_t>(s.size() - 1023, 30), header());
        return s.substr(0, n);
    }

    std::string line() {
        switch (pick(0, 9)) {
        case 0: case 1: case 2: return header();
        case 3: return prompt();
        case 4: return long_line();
        case 5:
            // Blank lines (of spaces and tabs too, which a body's first line under -n passes over).
            if (chance(2)) return std::string(static_cast<std::size_t>(pick(0, 3)), chance(2) ? '\0' : '\r');
            return std::string(static_cast<std::size_t>(pick(0, 3)), ' ') + (chance(2) ? "\t" : "") + (chance(3) ? " " : "");
        case 6: return near_miss();
        default: return body();
        }
    }

    std::string line_end() {
        switch (pick(0, 9)) {
        case 0: return "\n";
        case 1: return "\r";
        case 2: return "";
        case 3: return "\r\r\n";
        default: return "\r\n";
        }
    }

    std::mt19937 rng_;
    const std::vector<std::string> ids_ = {"ABC01234", "XYZ98765", "QRS00000"};
    const std::vector<std::string> handles_ = {
        "\x82\xD2\x82\xE6\x82\xB1",  // ぴよこ
        "-x", "Yamada Taro", "\x8E\x52\x93\x63\x91\xBE\x98\x59 long handle name",  // 山田太郎
    };
    const std::vector<std::string> titles_ = {
        "\x8F\x74\x82\xCC\x90\x56\x8D\xEC", "MSX news", "Re: lunch", "",
        "a title that runs well past the forty columns of its field",
    };
    const std::vector<char> noise_ = {'\0', '\r', '\n', '\x1A', '/', ' ', 'A', '0', '\x81', '\xFF', '*', '-'};
};

