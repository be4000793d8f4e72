// The texts the program is expected to write to standard error, read from
// tests/messages/catalogue.utf8.txt, with the Japanese ones turned into CP932.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Message {
    std::string ja;       // CP932 bytes
    std::string en;
    std::string ja_utf8;  // as the fixture has it, and -8 writes it
};

// The message named as in the fixture ("illegal_option"); fails the current
// test when the fixture has no such entry in both languages.
Message expected_message(std::string_view name);

// Every name in the fixture, in its order.
std::vector<std::string> expected_message_names();
