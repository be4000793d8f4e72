// The model's criteria put into the program's search tables: the one place
// where the model's settings meet the program.
#pragma once

#include "support/loop_model.h"

// Adds every criterion (after clear_search_tables()); the switches are handed
// to the filter as they are. False when a table refused one.
bool add_model_criteria(const ModelSettings& settings);
