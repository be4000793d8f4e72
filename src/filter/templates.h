// Every template the program matches lines against (see match_template).
// "0" stands for a digit, "A" for a capital letter, "." for any byte; every
// other byte stands for itself. Non-ASCII bytes are Shift-JIS.
#pragma once

#include <string_view>

// Three-digit conference room: "001/023   ABC01234" (first "/" at column 3).
inline constexpr std::string_view TPL_ROOM3 = "000/000   AAA00000";
inline constexpr std::string_view TPL_ROOM3_MASKED = "000/000   ********";
// Five-digit conference room: "00012/00345 ABC01234" (first "/" at column 5).
inline constexpr std::string_view TPL_ROOM5 = "00000/00000 AAA00000";
inline constexpr std::string_view TPL_ROOM5_MASKED = "00000/00000 ********";
// Home Party: "012  [96/01/31 12:34]  ABC01234" (first "/" at column 8).
inline constexpr std::string_view TPL_HOME_PARTY = "000  [00/00/00 00:00]  AAA00000";
// Dated listing: handle in columns 4 to 19, ID at 22, date with "/" at 34.
inline constexpr std::string_view TPL_DATED_LISTING = ".0 .................  AAA00000  00/00 00:00";

// Prompts of the captured terminal session.
inline constexpr std::string_view TPL_MES_PROMPT = "- F...... MES(.0):";
// "－会議室" (full-width hyphen, "conference room"), two digits, a space.
inline constexpr std::string_view TPL_ROOM_HEADING = "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "00 ";
inline constexpr std::string_view TPL_CCS_PROMPT = "CCS(.)>";
// "＞", the full-width greater-than sign.
inline constexpr std::string_view TPL_WIDE_PROMPT = "\x81\x84";

// A user ID: three letters and five digits (read by normalize_id's own rules).
inline constexpr std::string_view TPL_ID = "AAA00000";
