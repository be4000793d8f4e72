/*
 * Holds the run's settings; set_defaults also drops stored criteria, so it must come before any
 * option is applied.
 */
#include "control/run_settings.h"

#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "textio/writer.h"

RunSettings run_settings;

void set_defaults() {
    run_settings = RunSettings{};
    set_message_language(Language::japanese);
    set_message_encoding(TextEncoding::cp932);
    writer_set_encoding(TextEncoding::cp932);
    clear_search_tables();
}
