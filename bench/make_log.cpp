// Writes a synthetic conference-room log of a given size, the same bytes for
// the same seed: Shift-JIS body text, mostly five-digit-room headers with
// some three-digit, masked-ID, Home Party and dated-listing ones, a pool of
// senders with Zipf-like frequencies, and now and then a prompt.
//
//   make_log BYTES [--crlf] [--seed N] [--profile NAME] > log
//
// The profile decides what the body lines look like; the messages, their
// senders and their numbers of lines are the same in all, in the same order
// (a log of longer lines reaches its size sooner):
//   plain       kanji, kana and a few ASCII words, never a "/" (the default)
//   slashes     as plain, but about one body line in four holds a "/" the way
//               real logs do (dates, fractions, URLs, modem speeds, quoted
//               headers, ASCII art, paths), and a few lines of 1,000 to
//               3,000 bytes; none of them is a header or a prompt
//   slash-only  every body line is nothing but "/", the worst case for a
//               filter that skips lines without one
//
// Standard error gets the criteria the benchmark uses, as shell assignments
// with the Shift-JIS bytes written as octal escapes for printf.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Rng {  // xorshift64: fast, and the same everywhere
    std::uint64_t state;

    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// The main stream makes everything the plain profile writes. The other
// profiles draw their body lines from a stream of their own, so the main one
// stays in step and every profile has the same messages.
Rng rng{88172645463325252ull};
Rng shape_rng{0x2545F4914F6CDD1Dull};

unsigned below(unsigned n) { return rng.below(n); }

// One random full-width character: hiragana, katakana or a first-level kanji.
void add_wide(Rng& r, std::string& s) {
    unsigned pick = r.below(10);
    if (pick < 5) {  // hiragana 829F..82F1
        s += '\x82';
        s += static_cast<char>(0x9F + r.below(0x52));
    } else if (pick < 7) {  // katakana 8340..8396, skipping 837F
        unsigned t = 0x40 + r.below(0x56);
        if (t == 0x7F) t = 0x80;
        s += '\x83';
        s += static_cast<char>(t);
    } else {  // kanji 889F..9872: lead 89..97, trail 40..7E or 80..FC
        s += static_cast<char>(0x89 + r.below(0x0F));
        unsigned t = 0x40 + r.below(0xBC);
        if (t >= 0x7F) ++t;
        s += static_cast<char>(t);
    }
}

// Text of exactly n bytes, mostly full-width with some ASCII words.
std::string text(Rng& r, std::size_t n) {
    std::string s;
    while (s.size() < n) {
        if (n - s.size() >= 2 && r.below(8) != 0) add_wide(r, s);
        else s += static_cast<char>(r.below(4) == 0 ? ' ' : 'a' + r.below(26));
    }
    return s;
}

std::string text(std::size_t n) { return text(rng, n); }

std::string pad(std::string s, std::size_t width) {
    if (s.size() > width) s.resize(width);
    s.append(width - s.size(), ' ');
    return s;
}

struct Sender {
    std::string id;      // AAA00000
    std::string handle;  // up to 16 bytes
};

std::string digits(unsigned value, int width) {
    std::string s(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, value /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    return s;
}

// "Hot spring", the keyword of about one title in a hundred.
const std::string KEYWORD = "\x89\xB7\x90\xF2";

void print_octal(const char* name, const std::string& bytes) {
    std::fprintf(stderr, "%s='", name);
    for (unsigned char c : bytes) std::fprintf(stderr, "\\%03o", c);
    std::fprintf(stderr, "'\n");
}

// --- What a body line must never be -------------------------------------

// Every line start the filter examines: headers of all layouts and the
// prompts of -b. "0" is a digit, "A" a capital, "." any byte.
const std::string_view LINE_STARTS[] = {
    "000/000   AAA00000",
    "000/000   ********",
    "00000/00000 AAA00000",
    "00000/00000 ********",
    "000  [00/00/00 00:00]  AAA00000",
    ".0 .................  AAA00000  00/00 00:00",
    "- F...... MES(.0):",
    "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "00 ",
    "CCS(.)>",
    "\x81\x84",
};

// Whether s, followed by a newline, begins like pattern.
// This is stricter than the filter, which also asks where the first "/" is.
bool begins_like(std::string_view s, std::string_view pattern) {
    if (pattern.size() > s.size() + 1) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        unsigned char b = i < s.size() ? static_cast<unsigned char>(s[i]) : '\n';
        char t = pattern[i];
        bool ok = t == '.' || (t == '0' ? b >= '0' && b <= '9' : t == 'A' ? b >= 'A' && b <= 'Z' : b == static_cast<unsigned char>(t));
        if (!ok) return false;
    }
    return true;
}

bool opens_anything(std::string_view s) {
    for (std::string_view pattern : LINE_STARTS)
        if (begins_like(s, pattern)) return true;
    return false;
}

// A line over 1023 bytes reaches the filter in pieces, each a line of its
// own. Such lines are rare, so every offset is checked rather than working
// out where the pieces start.
bool opens_anything_anywhere(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (opens_anything(s.substr(i))) return true;
    return false;
}

// --- The slashes profile --------------------------------------------------

// Draws a number from lo to hi, written with width digits. Each draw is a
// statement of its own: within one expression the order would be the
// compiler's choice, and so would the bytes.
std::string number(Rng& r, unsigned lo, unsigned hi, int width) { return digits(lo + r.below(hi - lo + 1), width); }

std::string date(Rng& r, unsigned first_year, unsigned last_year, int year_width) {
    std::string s = number(r, first_year, last_year, year_width);
    s += '/';
    s += number(r, 1, 12, 2);
    s += '/';
    s += number(r, 1, 31, 2);
    return s;
}

// One ASCII token holding a "/", as they come up in conversation.
std::string slash_token(Rng& r) {
    static const char* const urls[] = {
        "http://www.example.co.jp/~user/index.html",
        "http://www.example.ne.jp/",
        "ftp://ftp.example.ac.jp/pub/msdos/",
        "http://www.example.or.jp/~taro/msx/faq.htm",
    };
    static const char* const modems[] = {"9600/ARQ", "28800bps/V.34", "14400/V.42bis", "2400bps/MNP5", "33.6k/V.34+"};
    static const char* const paths[] = {"/usr/local", "/usr/local/bin/perl", "/etc/passwd", "~/mail/inbox", "./configure"};
    static const char* const dos[] = {"C:\\DOS\\FORMAT A: /S", "dir /w /p", "C:\\DOS\\XCOPY C:\\MSX A:\\ /S /E", "C:\\DOS>copy *.* a:\\ /v"};
    static const char* const words[] = {"I/O", "TCP/IP", "ON/OFF", "R/W", "A/D", "w/o", "CPU/FPU"};
    std::string s;
    switch (r.below(11)) {
    case 0:  // 12/20
        s = number(r, 1, 12, 2);
        s += '/';
        s += number(r, 1, 31, 2);
        return s;
    case 1: return date(r, 1985, 1999, 4);  // 1995/12/20
    case 2: return date(r, 85, 99, 2);      // 96/03/02
    case 3:                                 // [96/03/02 21:15]
        s = "[";
        s += date(r, 90, 99, 2);
        s += ' ';
        s += number(r, 0, 23, 2);
        s += ':';
        s += number(r, 0, 59, 2);
        return s + "]";
    case 4:  // 1/2
        s = std::to_string(1 + r.below(3));
        return s + "/" + std::to_string(2 + r.below(7));
    case 5: return urls[r.below(4)];
    case 6: return modems[r.below(5)];
    case 7:  // Tel 03/1234-5678
        s = "Tel 0";
        s += std::to_string(3 + r.below(7));
        s += '/';
        s += number(r, 1000, 9999, 4);
        return s + "-" + number(r, 0, 9999, 4);
    case 8: return paths[r.below(5)];
    case 9: return dos[r.below(4)];
    default: return words[r.below(7)];
    }
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

std::string ascii_art(Rng& r) {
    switch (r.below(4)) {
    case 0: return repeat("/\\", 3 + r.below(33));
    case 1: return std::string(6 + r.below(65), '/');
    case 2: return repeat(" / \\ ", 1 + r.below(12));
    default: return std::string(r.below(20), ' ') + "/\\_/\\  ( o.o )  > ^ <";
    }
}

// A line with one or two tokens, the first "/" put at a column chosen to
// exercise every test of the filter: right at the start, at the columns of
// the room and Home Party templates, around the listing's column 34, and
// anywhere.
std::string token_line(Rng& r) {
    static const unsigned template_columns[] = {3, 5, 8, 32, 33, 34, 35, 36};
    std::string token = slash_token(r);
    std::size_t slash = token.find('/');
    std::size_t column;
    switch (r.below(4)) {
    case 0: column = slash; break;
    case 1:
    case 2: column = template_columns[r.below(8)]; break;
    default: column = r.below(70);
    }
    std::size_t lead = column > slash ? column - slash : 0;
    std::string s = lead > 0 ? text(r, lead - 1) + " " + token : token;
    if (r.below(5) == 0) {
        s += ' ';
        s += text(r, 2 + r.below(10));
        s += ' ';
        s += slash_token(r);
    }
    std::size_t length = 20 + r.below(57);
    if (s.size() + 1 < length) {
        s += ' ';
        s += text(r, length - s.size());
    }
    return s;
}

std::string long_line(Rng& r) {
    std::size_t length = 1000 + r.below(2001);
    bool with_slashes = r.below(2) == 0;
    std::string s;
    for (;;) {
        std::string piece = with_slashes && r.below(3) == 0 ? slash_token(r) + " " : text(r, 10 + r.below(60));
        if (s.size() + piece.size() > length) break;
        s += piece;
    }
    return s + text(r, length - s.size());
}

// The body line of the slashes profile that takes the place of plain.
std::string slashes_line(Rng& r, std::string plain, const std::string& last_header) {
    unsigned pick = r.below(4000);
    if (pick >= 1000) return plain;
    std::string line;
    do {
        if (pick == 0) line = long_line(r);
        else if (pick < 120 && !last_header.empty()) line = (r.below(4) == 0 ? ">> " : "> ") + last_header;
        else if (pick < 220) line = ascii_art(r);
        else line = token_line(r);
    } while (line.size() > 1023 ? opens_anything_anywhere(line) : opens_anything(line));
    return line;
}

enum class Profile { plain, slashes, slash_only };

std::string body_line(Profile profile, std::string plain, const std::string& last_header) {
    switch (profile) {
    case Profile::plain: break;
    case Profile::slashes: return slashes_line(shape_rng, std::move(plain), last_header);
    case Profile::slash_only: return std::string(plain.size(), '/');
    }
    return plain;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: make_log BYTES [--crlf] [--seed N] [--profile plain|slashes|slash-only]\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    unsigned long long size = std::strtoull(argv[1], nullptr, 10);
    bool crlf = false;
    Profile profile = Profile::plain;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crlf") == 0) {
            crlf = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            std::uint64_t seed = std::strtoull(argv[++i], nullptr, 10) * 0x9E3779B97F4A7C15ull;
            rng.state ^= seed;
            shape_rng.state ^= seed;
            if (shape_rng.state == 0) shape_rng.state = 1;  // xorshift stays at zero
        } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
            std::string_view name = argv[++i];
            if (name == "plain") profile = Profile::plain;
            else if (name == "slashes") profile = Profile::slashes;
            else if (name == "slash-only") profile = Profile::slash_only;
            else {
                std::fputs(usage, stderr);
                return 2;
            }
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    const std::string nl = crlf ? "\r\n" : "\n";

    // Zipf-like: sender k (from 1) is picked with weight 1/k.
    const unsigned senders = 2000;
    std::vector<Sender> pool;
    std::vector<double> cumulative;
    double total = 0;
    for (unsigned k = 1; k <= senders; ++k) {
        std::string id;
        for (int i = 0; i < 3; ++i) id += static_cast<char>('A' + below(26));
        id += digits(below(100000), 5);
        pool.push_back({id, text(6 + 2 * below(6))});
        total += 1.0 / k;
        cumulative.push_back(total);
    }
    auto pick_sender = [&]() -> const Sender& {
        double r = static_cast<double>(rng.next() >> 11) / 9007199254740992.0 * total;
        std::size_t lo = 0, hi = cumulative.size() - 1;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (cumulative[mid] < r) lo = mid + 1;
            else hi = mid;
        }
        return pool[lo];
    };
    // The sender of rank 12 writes about one message in a hundred.
    print_octal("HANDLE", pool[11].handle);
    std::fprintf(stderr, "ID='%s'\n", pool[11].id.c_str());
    print_octal("KEYWORD", KEYWORD);
    print_octal("HANDLE2", pool[40].handle);
    std::fprintf(stderr, "ID2='%s'\n", pool[90].id.c_str());

    std::string out;
    out.reserve(1 << 20);
    unsigned long long written = 0;
    unsigned number = 1;
    auto flush = [&] {
        std::fwrite(out.data(), 1, out.size(), stdout);
        written += out.size();
        out.clear();
    };
    std::string header;  // the last one, for the slashes profile to quote
    // The order of these draws is the one GCC gave the first version of this
    // program, which left it to the compiler; spelled out, the bytes no
    // longer depend on it.
    std::string second = text(50);
    std::string first = text(30);
    out += body_line(profile, std::move(first), header) + nl;
    out += body_line(profile, std::move(second), header) + nl;
    while (written + out.size() < size) {
        const Sender& s = pick_sender();
        std::string title;
        if (below(100) == 0) {
            std::string after = text(10);  // drawn first, as above
            title = text(6) + KEYWORD + after;
        } else {
            title = text(4 + below(30));
        }
        std::string id = below(50) == 0 ? "********" : s.id;
        unsigned layout = below(100);
        ++number;
        if (layout < 80) {
            header = digits(number % 100000, 5) + "/" + digits(99999, 5) + " " + id + "  " + pad(s.handle, 16) + " " + title;
        } else if (layout < 92) {
            header = digits(number % 1000, 3) + "/" + digits(999, 3) + "   " + id + "  " + pad(s.handle, 16) + "  " + title;
        } else if (layout < 96) {
            header = digits(number % 1000, 3) + "  [96/03/02 21:15]  " + s.id + "      " + title;
        } else {
            header = ' ' + digits(number % 10, 1) + "  " + pad(s.handle, 16) + "  " + s.id + "  03/02 21:20";
        }
        out += header + nl;
        unsigned lines = 3 + below(38);
        for (unsigned i = 0; i < lines; ++i) {
            // The plain line is made in every profile, which keeps the main stream in step.
            std::string plain = text(20 + below(57));
            out += body_line(profile, std::move(plain), header) + nl;
        }
        if (below(40) == 0) out += "- FTALK05 MES(05):R" + nl;
        if (below(80) == 0) out += "CCS(5)>E" + nl;
        if (out.size() >= (1 << 20)) flush();
    }
    flush();
    return 0;
}
