/*
 * Hands the model's criteria to the program's tables, going on to the rest after a refusal.
 */
#include "support/model_criteria.h"

#include "filter/criteria.h"

bool add_model_criteria(const ModelSettings& s) {
    bool ok = true;
    for (const auto& id : s.ids) ok = add_id(id) && ok;
    for (const auto& h : s.handles) ok = add_handle(h) && ok;
    for (const auto& k : s.keywords) ok = add_keyword(k) && ok;
    return ok;
}
