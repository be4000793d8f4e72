#include "control/run_settings.h"

#include "filter/criteria.h"
#include "messages/catalogue.h"

RunSettings run_settings;

void set_defaults() {
    run_settings = RunSettings{};
    set_message_language(Language::japanese);
    clear_search_tables();
}
