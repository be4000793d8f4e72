// Lines of a conference-room log for the filter tests. Everything is written
// in UTF-8 and turned into the Shift-JIS bytes the program sees.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/sjis.h"
#include "textio/line.h"

// A line as the reader hands it out. The bytes live in the object, so it is
// neither copied nor moved. `beyond` lies in memory right after the line,
// where code that reads past the end of the line would find it.
class TestLine {
public:
    enum End { lf, crlf, none };

    explicit TestLine(std::string text, End end = lf, std::string beyond = {})
        : bytes_(text + (end == lf ? "\n" : end == crlf ? "\r\n" : "") + beyond) {
        std::size_t eol = end == lf ? 1 : end == crlf ? 2 : 0;
        line_.text = std::string_view(bytes_).substr(0, text.size());
        line_.newline = end != none;
        line_.crlf = end == crlf;
        line_.out = std::string_view(bytes_).substr(0, text.size() + eol);
    }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    operator const Line&() const { return line_; }

private:
    std::string bytes_;
    Line line_;
};

// The Shift-JIS of utf8, padded with spaces to width bytes: one header column.
inline std::string column(std::string_view utf8, std::size_t width) {
    std::string s = sjis(utf8);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// "001/023   ID  handle  title": "/" at 3, ID at 10, handle at 20, title at 38.
inline std::string room3_header(std::string_view id, std::string_view handle,
                                std::string_view title) {
    return "001/023   " + std::string(id) + "  " + column(handle, 16) + "  " + sjis(title);
}

// "00012/00345 ID  handle title": "/" at 5, ID at 12, handle at 22, title at 39.
inline std::string room5_header(std::string_view id, std::string_view handle,
                                std::string_view title) {
    return "00012/00345 " + std::string(id) + "  " + column(handle, 16) + " " + sjis(title);
}

// "012  [96/01/31 12:34]  ID      title": "/" at 8, ID at 23, title at 37.
inline std::string home_party_header(std::string_view id, std::string_view title) {
    return "012  [96/01/31 12:34]  " + std::string(id) + "      " + sjis(title);
}

// " 1  handle  ID  03/15 21:07": handle at 4, ID at 22, "/" at 34.
inline std::string dated_listing_header(std::string_view handle, std::string_view id) {
    return " 1  " + column(handle, 16) + "  " + std::string(id) + "  03/15 21:07";
}
