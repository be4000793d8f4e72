#include "control/run_settings.h"

#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "host/host.h"
#include "textio/writer.h"

RunSettings run_settings;

void set_defaults() {
    run_settings = RunSettings{};
    set_message_language(Language::japanese);
    // A person at a terminal that speaks UTF-8 reads the messages in it, as
    // after -8; anywhere else they are the catalogue's bytes.
    set_message_encoding(host_error_terminal_takes_utf8() ? TextEncoding::utf8 : TextEncoding::cp932);
    writer_set_encoding(TextEncoding::cp932);
    clear_search_tables();
}
