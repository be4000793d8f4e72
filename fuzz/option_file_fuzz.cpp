// The option-file reader on arbitrary file contents, against a model of its
// rules written here: the settings and criteria it leaves, its answer, and
// every byte it says on standard error must be what the rules give (after
// -8 in UTF-8; criteria read as UTF-8 in a file that is UTF-8 by its mark or
// its bytes). No descriptor may be left open.
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/option_file.h"
#include "control/run_settings.h"
#include "filter/criteria.h"
#include "fuzz_support.h"
#include "messages/catalogue.h"
#include "support/cp932_reference.h"
#include "support/iconv_text.h"
#include "support/loop_model.h"
#include "support/switches.h"

namespace {

struct Outcome {
    RunSettings settings;
    std::string output_file;  // what -o named, held apart from its pointer
    Language language = Language::japanese;
    std::vector<std::string> ids, handles, keywords;
    bool ok = true;
    std::string said;  // standard error
};

// UTF-16 in the byte order given as UTF-8; whatever is no character (a
// surrogate without its pair, an odd last byte) as U+FFFD.
std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    auto put = [&](unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    std::vector<unsigned> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(big_endian ? (a << 8 | b) : (b << 8 | a));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
        }
    }
    if (bytes.size() % 2 != 0) put(0xFFFD);
    return out;
}

// The JIS forms input methods type for seven CP932 characters, as the
// characters CP932 maps those codes to.
std::string cp932_forms(std::string text) {
    const std::pair<std::string, std::string> forms[] = {
        {"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}, {"\u2014", "\u2015"},
        {"\u00A2", "\uFFE0"}, {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"},
    };
    for (const auto& [jis, cp932] : forms)
        for (std::size_t at; (at = text.find(jis)) != std::string::npos;) text.replace(at, jis.size(), cp932);
    return text;
}

// The file's pieces, cut as the rules say: Ctrl-Z ends the file, CR LF is
// one newline, a piece holds at most 1023 bytes (a UTF-8 one, at most the
// whole characters within them, the rest beginning the next piece of the
// same line), a zero byte ends it.
class Lines {
public:
    explicit Lines(std::string_view text) {
        text = text.substr(0, text.find('\x1A'));
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            stream_.push_back({crlf ? '\n' : text[i], crlf});
            if (crlf) ++i;
        }
    }

    // cut: the line goes on in the next piece.
    bool next(ModelLine& line, bool utf8, bool& cut) {
        if (at_ == stream_.size()) return false;
        line = ModelLine{};
        std::string read;
        std::size_t start = at_;
        while (at_ < stream_.size() && read.size() < 1023) {
            Element e = stream_[at_++];
            if (e.byte == '\n') {
                line.newline = true;
                line.crlf = e.crlf;
                break;
            }
            read += e.byte;
        }
        cut = !line.newline && read.size() == 1023;
        // A zero byte drops the rest of the read, its cut with it.
        if (utf8 && !line.newline && read.size() == 1023 && read.find('\0') == std::string::npos) {
            // Back to the start of the last character; keep it if it is whole.
            std::size_t lead = read.size();
            while (lead > 0 && read.size() - lead < 4 && (static_cast<unsigned char>(read[lead - 1]) & 0xC0) == 0x80) --lead;
            if (lead > 0) {
                auto b = static_cast<unsigned char>(read[lead - 1]);
                std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                if (lead - 1 + length > read.size()) {
                    read.resize(lead - 1);
                    at_ = start + read.size();
                }
            }
        }
        std::size_t zero = read.find('\0');
        if (zero != std::string::npos) {
            read.resize(zero);
            line.newline = false;
        }
        line.text = read;
        return true;
    }

private:
    struct Element {
        char byte;
        bool crlf;
    };
    std::vector<Element> stream_;
    std::size_t at_ = 0;
};

// Whether a file without a mark is UTF-8: its first 64 KiB, less a
// character cut there, are UTF-8 as iconv reads it, with a character of
// U+0800 or beyond (three bytes or more).
bool unmarked_utf8(std::string_view file) {
    const std::size_t most = 64 * 1024;
    std::string_view looked_at = file.substr(0, most);
    for (std::size_t dropped = 0; dropped <= (file.size() > most ? 3u : 0u); ++dropped) {
        auto utf32 = iconv_text("UTF-32LE", "UTF-8", looked_at.substr(0, looked_at.size() - dropped));
        if (!utf32) continue;
        for (std::size_t i = 0; i + 3 < utf32->size(); i += 4) {
            const auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>((*utf32)[i + k])); };
            const unsigned c = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
            if (c >= 0x800) return true;
        }
        return false;
    }
    return false;
}

// What reading the file must do, one line at a time, after set_defaults();
// name: the file's, as given.
Outcome expected(std::string_view file, const std::string& name) {
    Outcome o;
    // A byte-order mark makes the file's own lines UTF-8 (UTF-16 read as it);
    // without one, its bytes tell, whatever -8 says.
    bool utf8_file = true;
    std::string text;
    if (file.starts_with("\xEF\xBB\xBF")) text = file.substr(3);
    else if (file.starts_with("\xFF\xFE")) text = utf8_of_utf16(file.substr(2), false);
    else if (file.starts_with("\xFE\xFF")) text = utf8_of_utf16(file.substr(2), true);
    else utf8_file = unmarked_utf8(file), text = file;
    o.settings = run_settings;
    auto say = [&](MessageId id) {
        const std::string text(catalogue_text(id, o.language));
        o.said += o.settings.utf8 ? reference_stream_utf8(text) : text;
    };
    Lines lines(text);
    bool cut = false, went_on = false;
    long line_number = 1;  // of the physical line, a cut one counting once
    for (ModelLine line; lines.next(line, utf8_file, cut);) {
        // The pieces after a cut one belong to its line: never an option.
        const bool rest_of_line = went_on;
        went_on = cut;
        const long this_line = line_number;
        if (!cut) ++line_number;
        const std::string& t = line.text;
        if (rest_of_line || t.empty() || t[0] != '-') continue;
        char c = t.size() > 1 ? t[1] : '\n';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (const Switch* sw = switch_of(c)) {
            give(o.settings.filter, *sw);
            continue;
        }
        switch (c) {
        case 'w': o.settings.output_mode = OutputMode::overwrite; continue;
        case 'l': o.settings.filter.list_headers = true; continue;
        case 'c': o.settings.filter.count_senders = true; continue;
        case 'n': o.settings.filter.each_message_once = true; continue;
        case 'p': o.settings.keep_shift_jis = true; continue;
        case 'e': o.language = Language::english; continue;
        case 'j': o.language = Language::japanese; continue;
        case '8': o.settings.utf8 = true; continue;
        case 'k': case 'i': case 'u': case 'o': break;
        default:
            say(MessageId::illegal_option);
            o.ok = false;
            return o;
        }
        std::string value = t.substr(2);
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        if (value.empty()) {
            o.ok = false;
            return o;
        }
        if (c == 'o') {
            o.settings.output_option = true;
            o.output_file = value;
            continue;
        }
        if (utf8_file) {
            // Only a text that comes back from CP932 as itself is taken; the
            // widest slot and a byte more of it is kept.
            value = cp932_forms(value);
            auto sjis = iconv_text("CP932", "UTF-8", value);
            auto back = sjis ? iconv_text("UTF-8", "CP932", *sjis) : std::nullopt;
            if (!back || *back != value) {
                say(MessageId::unconvertible_criterion);
                // Once -o has been read, the file and the line are named.
                if (o.settings.output_option) {
                    const std::string named = "  " + name + ":" + std::to_string(this_line) + ": " +
                                              std::string(reason_text(FileReason::no_shift_jis, o.language)) + "\n";
                    o.said += o.settings.utf8 ? reference_stream_utf8(named) : named;
                }
                o.ok = false;
                return o;
            }
            value = sjis->substr(0, KEYWORD_LEN + 1);
        }
        if (c == 'i') {
            std::string id = stored_id(value);
            if (id.empty()) {
                say(MessageId::illegal_id);
                continue;
            }
            if (o.ids.size() == MAX_IDS) {
                say(MessageId::too_many_ids);
                o.ok = false;
                return o;
            }
            o.ids.push_back(id);
        } else {
            auto& table = c == 'k' ? o.keywords : o.handles;
            if (table.size() == (c == 'k' ? MAX_KEYWORDS : MAX_HANDLES)) {
                say(c == 'k' ? MessageId::too_many_keywords : MessageId::too_many_handles);
                o.ok = false;
                return o;
            }
            table.push_back(value.substr(0, c == 'k' ? 40 : 16));
        }
    }
    return o;
}

template <typename Table>
std::vector<std::string> entries(const Table& table) {
    std::vector<std::string> v;
    bool ended = false;
    for (const auto& slot : table) {
        if (std::char_traits<char>::find(slot.data(), slot.size(), '\0') == nullptr) wrong("a slot is not terminated");
        if (slot[0] == '\0') ended = true;
        else if (ended) wrong("an entry after an empty slot");
        else v.emplace_back(slot.data());
    }
    return v;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Taken afresh each run: libFuzzer keeps descriptors of its own between
    // runs (its symbolizer pipes, for one).
    const int free_fd = lowest_free_descriptor();
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    int fd = memory_file(file);
    const std::string name = "/proc/self/fd/" + std::to_string(fd);

    set_defaults();
    const Outcome want = expected(file, name);
    set_defaults();
    // Standard error into a memory file for the run.
    int err = memory_file("");
    int saved = dup(2);
    dup2(err, 2);
    bool ok = read_option_file(name.c_str());
    dup2(saved, 2);
    close(saved);
    const std::string said = contents(err);
    close(err);
    close(fd);

    if (ok != want.ok) wrong(std::string("the reader answered ") + (ok ? "success" : "failure"));
    RunSettings got = run_settings;
    const std::string output_file = got.output_file ? got.output_file : "";
    got.output_file = want.settings.output_file;
    if (!(got == want.settings)) wrong("the switches differ from the rules");
    if (output_file != want.output_file) wrong("the output named differs from the rules");
    if (message_language() != want.language) wrong("the language differs from the rules");
    if (entries(search_tables.ids) != want.ids) wrong("the IDs differ from the rules");
    if (entries(search_tables.handles) != want.handles) wrong("the handles differ from the rules");
    if (entries(search_tables.keywords) != want.keywords) {
        std::string text = "the keywords differ from the rules\nrules: ";
        for (const auto& k : want.keywords) text += " " + escaped(k);
        text += "\nreader:";
        for (const auto& k : entries(search_tables.keywords)) text += " " + escaped(k);
        wrong(text);
    }
    if (said != want.said) wrong("standard error differs\nrules:  " + escaped(want.said) + "\nreader: " + escaped(said));
    if (lowest_free_descriptor() != free_fd) wrong("a descriptor was left open");
    return 0;
}
