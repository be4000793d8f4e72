#include "control/run_settings.h"

#include "filter/search_tables.h"
#include "messages/catalogue.h"

RunSettings run_settings;

void set_defaults() {
    run_settings = RunSettings{
        .exclude_room3 = false,
        .exclude_room5 = false,
        .enable_home_party = false,
        .enable_dated_listing = false,
        .invert = false,
        .titles_always = false,
        .initial_display = true,
        .prompt_tracking = false,
        .output_mode = 'a',
    };
    set_message_language(Language::japanese);
    clear_search_tables();
}
