// -o: every log in the order given, each a log of its own, into one output,
// and the rules each log is read under: in one pass here, or on several
// cores (parallel_filter.h), which reads some logs in their turn here too.
#pragma once

#include <cstdint>

#include "filter/filter_loop.h"
#include "encoding/convert.h"
#include "host/host.h"

// What control decides at points of the filter's order, handed down as
// calls with context: the one place the filter calls up into control.
struct EachLog {
    // Once the first log is open, before anything is written; false ends
    // the run there (the output could not be emptied, which it has said).
    bool (*first_opened)(void* context) = nullptr;
    // As each log is done, in order, with how it ended.
    void (*done)(int log, const FilterResult& result, void* context) = nullptr;
    // Whether the check of the logs found log a small regular file
    // (read_by_one_worker), so that it need not be looked at before a
    // worker opens it.
    bool (*known_small)(int log) = nullptr;
    void* context = nullptr;
};

struct ManyLogs {
    const char* const* names = nullptr;
    int count = 0;
    int output = -1;
    int standard_input = HOST_STDIN;  // what a log named "-" reads
    // The output's encoding, which the name -l writes before a log's
    // headers is in (listing_name).
    TextEncoding output_encoding = TextEncoding::cp932;
    EachLog each;
};

enum class ManyLogsFailure : std::uint8_t {
    none,         // every log was read, or a read, write, -c or -n ended the run (the result says)
    open_failed,  // the last log could not be opened, for open_error
    is_output,    // the last log is the output itself
    not_emptied,  // -w could not empty the output at the first log
};

// How a run over many logs ended, on either path: at which log, and why.
struct ManyLogsOutcome {
    FilterResult result;  // of the log read last
    int last = -1;        // the index of the log the run ended at
    ManyLogsFailure failure = ManyLogsFailure::none;
    HostError open_error = HostError::none;
    bool standard_read = false;  // "-" was read, and is at its end since
};

// Whether the run goes on after a log that ended so.
bool goes_on_after(const FilterResult& result);

// At log i, once it is open and before anything of it is written: the
// output emptied at the first log (-w). False when it could not be, and the
// run ends there.
bool first_log_opened(const ManyLogs& logs, int i, ManyLogsOutcome& outcome);

// Reads log i in one pass, as every log of one pass is read: opened (or
// "-", open already, read once in a run and never closed here), refused
// when it is the output, the output emptied at the first log (-w), then
// filtered, closed and said done. False when the run ends with it.
bool filter_log_in_turn(const ManyLogs& logs, int i, const FilterSettings& settings, ManyLogsOutcome& outcome);

// Logs from on, each in turn, the run ending at the first that fails.
void filter_logs_in_turn(const ManyLogs& logs, int from, const FilterSettings& settings, ManyLogsOutcome& outcome);
