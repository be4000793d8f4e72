/*
 * Reads the message catalogue on first use and answers every later lookup from that one parsed
 * copy. A heading line "== name language" opens a text, and the lines up to the next heading
 * belong to it.
 */
#include "support/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/files.h"
#include "support/sjis.h"

namespace {
struct Fixture {
    std::vector<std::string> names;
    std::map<std::string, Message, std::less<>> messages;
    std::map<std::string, int, std::less<>> languages_seen;  // bit 1: ja, bit 2: en
};

Fixture load() {
    Fixture f;
    std::istringstream in(read_file(KESTORIN_SOURCE_DIR "/tests/messages/catalogue.utf8.txt"));
    std::string line;
    std::string* text = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            std::istringstream head(line.substr(3));
            std::string name, language;
            head >> name >> language;
            // Tested before the entry is made below, so a name with two languages is listed once.
            if (f.messages.find(name) == f.messages.end()) f.names.push_back(name);
            Message& m = f.messages[name];
            text = language == "en" ? &m.en : &m.ja;
            f.languages_seen[name] |= language == "en" ? 2 : language == "ja" ? 1 : 0;
            continue;
        }
        if (text != nullptr) *text += line + "\n";
    }
    // Converted only when all lines are in, with the UTF-8 text copied first because sjis replaces
    // it.
    for (auto& [name, m] : f.messages) {
        m.ja_utf8 = m.ja;
        m.ja = sjis(m.ja);
    }
    return f;
}

const Fixture& fixture() {
    static const Fixture f = load();
    return f;
}
}  // namespace

Message expected_message(std::string_view name) {
    const Fixture& f = fixture();
    auto seen = f.languages_seen.find(name);
    // 3 is both bits, 1 for ja and 2 for en.
    if (seen == f.languages_seen.end() || seen->second != 3) {
        ADD_FAILURE() << "the message fixture lacks " << name << " in one or both languages";
        return {};
    }
    return f.messages.find(name)->second;
}

std::vector<std::string> expected_message_names() { return fixture().names; }
