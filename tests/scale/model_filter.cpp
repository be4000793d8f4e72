// The line-at-a-time model as a filter of its own: standard input to standard
// output, with kestorin's switches and criteria (no option files, no file
// names). The scale check compares kestorin's output with it.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "support/loop_model.h"
#include "support/switches.h"

int main(int argc, char** argv) {
    ModelSettings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        char c = a.size() == 2 && a[0] == '-' ? static_cast<char>(a[1] | 0x20) : '\0';
        bool value = c == 'k' || c == 'i' || c == 'u';
        if (value && i + 1 == argc) c = '\0';
        if (const Switch* sw = switch_of(c)) {
            give(s.switches, *sw);
            continue;
        }
        switch (c) {
        case 'k': s.keywords.push_back(argv[++i]); break;
        case 'i': s.ids.push_back(argv[++i]); break;
        case 'u': s.handles.push_back(argv[++i]); break;
        case 'n': s.switches.each_message_once = true; break;
        default:
            std::fprintf(stderr, "model_filter: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    std::string log((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string out = model_filter(log, s).out;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
