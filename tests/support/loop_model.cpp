/*
 * Cuts a log into lines, finds the headers among them and works out what a filter run should write
 * and whose messages it selected. model_lines makes the records; model_filter walks them, asks
 * model_header for the layout, model_fields for the columns and selected for the verdict, and
 * keeps one display flag that holds for the lines up to the next header or tracked prompt. With
 * each_message_once set, model_identity names a message and the caller's ModelSeen set drops one
 * met before, so the logs of a run must go through in order with the same set. Their senders then
 * feed model_counts.
 */
#include "support/loop_model.h"

#include <algorithm>
#include <cstdio>
#include <map>


namespace {

// A newline is not counted here, but it is not looked for past the limit either: 1023 other bytes
// and then a newline give a full line without a newline, then an empty line that has one.
constexpr std::size_t LINE_BYTES = 1023;

// The layouts, written out again from the manual: "0" a digit, "A" a capital
// letter, "." any byte, anything else itself.
const std::string ROOM3 = "000/000   AAA00000";
const std::string ROOM3_MASKED = "000/000   ********";
const std::string ROOM5 = "00000/00000 AAA00000";
const std::string ROOM5_MASKED = "00000/00000 ********";
const std::string HOME_PARTY = "000  [00/00/00 00:00]  AAA00000";
const std::string DATED_LISTING = ".0 .................  AAA00000  00/00 00:00";
const std::string MES_PROMPT = "- F...... MES(.0):";
// The literal is split before the digits because a hex escape takes in every hex digit that
// follows it. None of the eight bytes before them equals "0", "A" or ".", so starts_as compares
// each as itself.
const std::string ROOM_HEADING = "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "00 ";  // －会議室, 2 digits, space
const std::string CCS_PROMPT = "CCS(.)>";
const std::string WIDE_PROMPT = "\x81\x84";  // ＞

// The line with its newline, as one string of the bytes the program sees.
std::string seen(const ModelLine& line) { return line.text + (line.newline ? "\n" : ""); }

bool starts_as(const ModelLine& line, const std::string& tpl) {
    std::string s = seen(line);
    if (s.size() < tpl.size()) return false;
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        char t = tpl[i], b = s[i];
        bool ok = t == '0' ? (b >= '0' && b <= '9') : t == 'A' ? (b >= 'A' && b <= 'Z') : t == '.' ? true : b == t;
        if (!ok) return false;
    }
    return true;
}

// A cut of the line from column, at most width bytes; empty past its end.
std::string field(const ModelLine& line, std::size_t column, std::size_t width) {
    // The newline is part of what is cut, so a field of a short line may end in \n; model_filter
    // takes it off a sender's handle. The column is tested first because substr throws when it
    // lies past the end.
    std::string s = seen(line);
    return column >= s.size() ? std::string() : s.substr(column, width);
}

std::string before_zero(const std::string& s) { return s.substr(0, s.find('\0')); }


// One match in any of the three lists is enough. A criterion that comes out empty is skipped,
// since an empty string is found in every field. With no usable criterion the answer is false, so
// invert then selects every message.
bool selected(const ModelFields& f, const ModelSettings& s) {
    for (const auto& given : s.ids) {
        std::string id = stored_id(given);
        if (!id.empty() && f.id.substr(0, 8) == id) return true;
    }
    for (const auto& given : s.handles) {
        std::string h = before_zero(given).substr(0, 16);
        if (!h.empty() && f.handle.find(h) != std::string::npos) return true;
    }
    for (const auto& given : s.keywords) {
        std::string k = before_zero(given).substr(0, 40);
        if (!k.empty() && f.title.find(k) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string stored_id(const std::string& text) {
    if (text.size() != 8) return {};
    std::string id = text;
    for (std::size_t i = 0; i < 8; ++i) {
        char& c = id[i];
        if (i < 3) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c < 'A' || c > 'Z') return {};
        } else if (c < '0' || c > '9') {
            return {};
        }
    }
    return id;
}

std::vector<ModelLine> model_lines(std::string_view log) {
    log = log.substr(0, log.find('\x1A'));
    // The stream the program reads: one element per byte, CR LF one element.
    struct Element {
        char byte;
        bool crlf;
    };
    std::vector<Element> stream;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The pair becomes one element so that the length limit cannot fall between CR and LF. A
        // CR without an LF right after it stays an ordinary byte of the text.
        if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
            stream.push_back({'\n', true});
            ++i;
        } else {
            stream.push_back({log[i], false});
        }
    }
    std::vector<ModelLine> lines;
    std::size_t at = 0;
    while (at < stream.size()) {
        ModelLine line;
        std::string read;
        while (at < stream.size() && read.size() < LINE_BYTES) {
            Element e = stream[at++];
            if (e.byte == '\n') {
                line.newline = true;
                line.crlf = e.crlf;
                break;
            }
            read += e.byte;
        }
        // The bytes behind a zero byte are dropped although they were taken from the stream: "ab",
        // a zero byte, "cd" and CR LF give text "ab" and no newline. crlf stays true, and a title
        // block still takes its newline style from it.
        std::size_t zero = read.find('\0');
        if (zero != std::string::npos) {
            read.resize(zero);
            line.newline = false;
        }
        line.text = read;
        lines.push_back(line);
    }
    return lines;
}

// The column of the first slash picks the one layout family that is tried: 3, 5 and 8 are where
// ROOM3, ROOM5 and HOME_PARTY have theirs, and any other column leaves DATED_LISTING, whose fixed
// slash is at 34. A slash earlier in a dated line's free columns therefore changes what it is held
// against.
ModelKind model_header(const ModelLine& line, const ModelSettings& s) {
    std::size_t slash = line.text.find('/');
    if (slash == std::string::npos) return ModelKind::none;
    switch (slash) {
    case 3:
        return !s.switches.exclude_room3 && (starts_as(line, ROOM3) || starts_as(line, ROOM3_MASKED)) ? ModelKind::room3
                                                                                            : ModelKind::none;
    case 5:
        return !s.switches.exclude_room5 && (starts_as(line, ROOM5) || starts_as(line, ROOM5_MASKED)) ? ModelKind::room5
                                                                                            : ModelKind::none;
    case 8:
        return s.switches.enable_home_party && starts_as(line, HOME_PARTY) ? ModelKind::home_party : ModelKind::none;
    default:
        return s.switches.enable_dated_listing && starts_as(line, DATED_LISTING) ? ModelKind::dated_listing
                                                                         : ModelKind::none;
    }
}

// The columns follow from the layouts: in ROOM3 the numbers take 7 bytes and the blanks 3, so the
// ID starts at 10. A Home Party header has no handle and a dated listing no title; their empty
// strings match no handle or keyword criterion.
ModelFields model_fields(const ModelLine& line, ModelKind kind) {
    switch (kind) {
    case ModelKind::room3: return {field(line, 10, 8), field(line, 20, 16), field(line, 38, 40)};
    case ModelKind::room5: return {field(line, 12, 8), field(line, 22, 16), field(line, 39, 40)};
    case ModelKind::home_party: return {field(line, 23, 8), "", field(line, 37, 40)};
    case ModelKind::dated_listing: return {field(line, 22, 8), field(line, 4, 16), ""};
    case ModelKind::none: break;
    }
    return {};
}

std::string model_listed(const ModelLine& header) { return header.newline ? header.written() : header.text + "\n"; }

std::string model_identity(const std::vector<ModelLine>& lines, std::size_t at, ModelKind kind,
                           const ModelSettings& s, bool title_block) {
    std::string header = lines[at].text;
    // The count after the "/" grows from one reading of a room to the next.
    if (kind == ModelKind::room3 || kind == ModelKind::room5) {
        // "123/045   ABC12345" becomes "123/   ABC12345", so a later reading with another count
        // gives the same identity.
        std::size_t digits = header.find('/') + 1, end = digits;
        while (end < header.size() && header[end] >= '0' && header[end] <= '9') ++end;
        header.erase(digits, end - digits);
    }
    std::size_t blanks = 0;
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        // This must agree with the title block in model_filter, which takes the next line even
        // when it looks like a header.
        const bool unexamined = title_block && kind != ModelKind::home_party && i == at + 1;
        if (!unexamined && model_header(lines[i], s) != ModelKind::none) break;
        // The identity is the kind's digit, the header, a zero byte and the first line that is not
        // blank. No line's text holds a zero byte, so header and body cannot run into each other:
        // for room3 it starts with "1".
        if (lines[i].text.find_first_not_of(" \t") != std::string::npos)
            return std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + header + '\0' + lines[i].text;
        // The count goes up first, so 256 blank lines are passed over and the 257th gives up.
        if (++blanks > MODEL_MOST_BLANK_LINES) return MODEL_UNREMEMBERED;
    }
    return {};
}

ModelResult model_filter(std::string_view log, const ModelSettings& s) {
    ModelSeen seen;
    return model_filter(log, s, seen);
}

ModelResult model_filter(std::string_view log, const ModelSettings& s, ModelSeen& seen) {
    std::vector<ModelLine> lines = model_lines(log);
    ModelResult r;
    // -l and -c write no message: -l the header of each, -c nothing.
    const bool messages = !s.switches.list_headers && !s.switches.count_senders;
    bool display = s.switches.initial_display;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ModelLine& line = lines[i];
        ModelKind kind = model_header(line, s);
        if (kind != ModelKind::none) {
            ModelFields fields = model_fields(line, kind);
            display = selected(fields, s) != s.switches.invert;
            const bool title_block = !display && s.switches.titles_always;
            // -n: a title-list entry, or a message written before, is dropped
            // whole, with no title block.
            if ((display || title_block) && s.switches.each_message_once) {
                std::string identity = model_identity(lines, i, kind, s, title_block);
                // The insert both asks and remembers, and it is reached just for messages about to
                // be written or given a title block, so an unselected one leaves no trace. The
                // test for MODEL_UNREMEMBERED comes first to keep that marker out of the set.
                if (identity.empty() || (identity != MODEL_UNREMEMBERED && !seen.insert(identity).second)) {
                    display = false;
                    continue;
                }
            }
            if (title_block) {
                // Title block: the header, the next line unexamined (not after
                // a Home Party header), three newlines in the header's style.
                // Under -l and -c the lines are taken, nothing written.
                if (messages) r.out += line.written();
                if (kind != ModelKind::home_party) {
                    // i moves on here, so the loop does not look at this line again. If the log
                    // has ended, the three newlines are left out too.
                    if (++i == lines.size()) {
                        r.waiting = true;
                        return r;
                    }
                    if (messages) r.out += lines[i].written();
                }
                if (messages) r.out += line.crlf ? "\r\n\r\n\r\n" : "\n\n\n";
                continue;
            }
            if (display && !messages) {
                if (s.switches.list_headers) r.out += model_listed(line);
                ModelSender sender{fields.id, fields.handle, kind != ModelKind::home_party};
                while (!sender.handle.empty() && std::string_view(" \r\n").find(sender.handle.back()) != std::string::npos)
                    sender.handle.pop_back();
                r.senders.push_back(sender);
                continue;
            }
        } else if (s.switches.prompt_tracking) {
            if (starts_as(line, MES_PROMPT) || starts_as(line, ROOM_HEADING))
                display = true;
            else if (starts_as(line, CCS_PROMPT) || starts_as(line, WIDE_PROMPT))
                display = false;
        }
        // A selected header and the lines after it both come through here; under -l and -c the
        // flag may be set, yet no body line is written.
        if (display && messages) r.out += line.written();
    }
    return r;
}

std::string model_counts(const std::vector<ModelSender>& senders) {
    struct Tally {
        std::size_t count = 0;
        std::string handle;
    };
    std::map<std::string, Tally> by_id;
    for (const ModelSender& s : senders) {
        Tally& t = by_id[s.id];
        ++t.count;
        // The last handle seen for an ID wins, and a Home Party header leaves the earlier one
        // standing.
        if (s.has_handle) t.handle = s.handle;
    }
    std::vector<std::pair<std::string, Tally>> rows(by_id.begin(), by_id.end());
    // The map hands the rows over in ID order and the stable sort keeps it among equal counts:
    // with counts A 1, B 2, C 1 the order is B, A, C.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
    std::string out;
    char count[32];
    for (const auto& [id, t] : rows) {
        std::snprintf(count, sizeof count, "%7zu ", t.count);
        out += count + id + "  " + t.handle + "\n";
    }
    std::snprintf(count, sizeof count, "%7zu total\n", senders.size());
    return out + count;
}

std::string escaped(std::string_view bytes) {
    std::string s = "\"";
    char hex[8];
    bool after_hex = false;
    // Taken as unsigned char, byte 0x81 prints as \x81; a negative char would be widened to
    // FFFFFF81.
    for (unsigned char c : bytes) {
        bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (c == '\\' || c == '"') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c >= 0x20 && c < 0x7F && !(after_hex && hex_digit)) {
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += "\" \"";  // a hex escape would swallow this digit
            s += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
            // The continue keeps this flag past the reset below. Byte 0x81 followed by "A" comes
            // out as "\x81" "A", and further digits then need no split.
            after_hex = true;
            continue;
        }
        after_hex = false;
    }
    return s + "\"";
}
