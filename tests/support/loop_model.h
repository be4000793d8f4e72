// A plain model of the filter: the log taken one line at a time, each rule
// applied as the manual states it, sharing nothing with the program but its
// plain record of switches (no templates, no reader, no block handling). The differential test and the
// filter fuzz target hold the program's output against it.
//
// No test framework here: the fuzz targets build this file too.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_settings.h"

struct ModelSettings {
    FilterSettings switches;
    // Criteria as they are handed to the program (before cutting or folding).
    // The caller keeps within the capacities: 30 IDs, 20 handles, 20 keywords.
    std::vector<std::string> ids, handles, keywords;
};

// One line as the program sees it.
struct ModelLine {
    std::string text;     // the bytes before the newline or the zero byte
    bool newline = false; // a newline follows text
    bool crlf = false;    // the line's read ended in CR LF
    // The bytes writing it puts out: text, then its newline as the log held it.
    std::string written() const { return text + (newline ? (crlf ? "\r\n" : "\n") : ""); }
    bool operator==(const ModelLine&) const = default;
};

enum class ModelKind { none, room3, room5, home_party, dated_listing };

// A selected message's sender, for -c: its ID as it stands, and its handle
// without the blanks that fill the column (none for a Home Party header).
struct ModelSender {
    std::string id, handle;
    bool has_handle = false;
};

struct ModelResult {
    // What filter_log writes: the selected messages, or under -l their
    // header lines alone (without a file name), or under -c nothing.
    std::string out;
    bool waiting = false;  // the input ended where a title block needed its second line
    std::vector<ModelSender> senders;  // the selected messages' senders, in order
};

// The log cut into lines: Ctrl-Z ends it, CR LF is one newline, a line is at
// most 1023 bytes ending after its first newline, and a zero byte ends it.
std::vector<ModelLine> model_lines(std::string_view log);

// The ID as the program stores it: capitals; empty when the text is no ID.
std::string stored_id(const std::string& text);

// The header layout a line is, or none.
ModelKind model_header(const ModelLine& line, const ModelSettings& settings);

// The (id, handle, title) fields of a header line of that layout.
struct ModelFields {
    std::string id, handle, title;
};
ModelFields model_fields(const ModelLine& line, ModelKind kind);

// What filter_log writes for the log with these settings and criteria.
ModelResult model_filter(std::string_view log, const ModelSettings& settings);

// -n: the identities of the messages a run has written (or given a title
// block), as their exact bytes; one set for all the logs of a run.
using ModelSeen = std::set<std::string>;

// The same, for one log of a run whose earlier logs left seen behind.
ModelResult model_filter(std::string_view log, const ModelSettings& settings, ModelSeen& seen);

// -n: the most blank lines looked past after a header, as the manual states
// it: a header followed by more is written, and not remembered.
inline constexpr std::size_t MODEL_MOST_BLANK_LINES = 256;
inline const std::string MODEL_UNREMEMBERED = "written, not remembered";  // no identity is this: none has a zero byte

// -n: the identity of the message whose header is lines[at], its body taken
// from the lines after it up to the next header (the first of them
// unexamined when a title block takes it); empty for a title-list entry
// (no body line but blank ones), MODEL_UNREMEMBERED past the blank lines
// looked at.
std::string model_identity(const std::vector<ModelLine>& lines, std::size_t at, ModelKind kind,
                           const ModelSettings& settings, bool title_block);

// The header line as -l lists it: its bytes and line end, a newline added
// where it has none.
std::string model_listed(const ModelLine& header);

// The count -c writes for these senders (of every log of a run, in order).
std::string model_counts(const std::vector<ModelSender>& senders);

// A readable C-style literal of arbitrary bytes, for failure reports.
std::string escaped(std::string_view bytes);
