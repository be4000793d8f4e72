// Writes a synthetic conference-room log of a given size, the same bytes for
// the same seed: Shift-JIS body text, mostly five-digit-room headers with
// some three-digit, masked-ID, Home Party and dated-listing ones, a pool of
// senders with Zipf-like frequencies, and now and then a prompt.
//
//   make_log BYTES [--crlf] [--seed N] > log      (the log on standard output)
//
// Standard error gets the criteria the benchmark uses, as shell assignments
// with the Shift-JIS bytes written as octal escapes for printf.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint64_t rng_state = 88172645463325252ull;

std::uint64_t next() {  // xorshift64: fast, and the same everywhere
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

// One random full-width character: hiragana, katakana or a first-level kanji.
void add_wide(std::string& s) {
    unsigned pick = below(10);
    if (pick < 5) {  // hiragana 829F..82F1
        s += '\x82';
        s += static_cast<char>(0x9F + below(0x52));
    } else if (pick < 7) {  // katakana 8340..8396, skipping 837F
        unsigned t = 0x40 + below(0x56);
        if (t == 0x7F) t = 0x80;
        s += '\x83';
        s += static_cast<char>(t);
    } else {  // kanji 889F..9872: lead 89..97, trail 40..7E or 80..FC
        s += static_cast<char>(0x89 + below(0x0F));
        unsigned t = 0x40 + below(0xBC);
        if (t >= 0x7F) ++t;
        s += static_cast<char>(t);
    }
}

// Text of exactly n bytes, mostly full-width with some ASCII words.
std::string text(std::size_t n) {
    std::string s;
    while (s.size() < n) {
        if (n - s.size() >= 2 && below(8) != 0) add_wide(s);
        else s += static_cast<char>(below(4) == 0 ? ' ' : 'a' + below(26));
    }
    return s;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_log BYTES [--crlf] [--seed N]\n");
        return 2;
    }
    unsigned long long size = std::strtoull(argv[1], nullptr, 10);
    bool crlf = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crlf") == 0) crlf = true;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) rng_state ^= std::strtoull(argv[++i], nullptr, 10) * 0x9E3779B97F4A7C15ull;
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
        double r = static_cast<double>(next() >> 11) / 9007199254740992.0 * total;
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
    // The order of these draws is the one GCC gave the first version of this
    // program, which left it to the compiler; spelled out, the bytes no
    // longer depend on it.
    std::string second = text(50);
    std::string first = text(30);
    out += first + nl + second + nl;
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
            out += digits(number % 100000, 5) + "/" + digits(99999, 5) + " " + id + "  " + pad(s.handle, 16) + " " + title;
        } else if (layout < 92) {
            out += digits(number % 1000, 3) + "/" + digits(999, 3) + "   " + id + "  " + pad(s.handle, 16) + "  " + title;
        } else if (layout < 96) {
            out += digits(number % 1000, 3) + "  [96/03/02 21:15]  " + s.id + "      " + title;
        } else {
            out += ' ';
            out += digits(number % 10, 1) + "  " + pad(s.handle, 16) + "  " + s.id + "  03/02 21:20";
        }
        out += nl;
        unsigned lines = 3 + below(38);
        for (unsigned i = 0; i < lines; ++i) out += text(20 + below(57)) + nl;
        if (below(40) == 0) out += "- FTALK05 MES(05):R" + nl;
        if (below(80) == 0) out += "CCS(5)>E" + nl;
        if (out.size() >= (1 << 20)) flush();
    }
    flush();
    return 0;
}
