/*
 * Packs the UTF-8 of successive puts end to end in one room, noting each one's offset and size in
 * its form, and stops before a put whose worst case might outgrow what is left.
 */
#include "filter/steps_utf8.h"

#include "encoding/convert.h"

Utf8Part convert_steps(Step* steps, std::size_t from, std::size_t count, Utf8Form* forms, char* room,
                       std::size_t capacity) {
    std::size_t used = 0;
    for (std::size_t i = from; i < count; ++i) {
        Step& step = steps[i];
        if (step.act == StepAct::identity) {
            // Read as a step, the hash's bytes could pass for a put with a wild pointer.
            ++i;  // the step after holds the hash
            continue;
        }
        if (step.act != StepAct::put && step.act != StepAct::put_if_shown) continue;
        std::size_t size = step.size;
        Utf8Part part;
        if (utf8_room(size) > capacity - used) {
            // Up to 3 bytes for each (half-width katakana, a byte without a
            // character): the steps before go first.
            if (used > 0) return Utf8Part{i, false, {}};
            // No output yet, so the whole room is free: with 300 bytes beyond utf8_room(0), a
            // 250-byte put keeps 100 and rest takes 150.
            size = (capacity - utf8_room(0)) / 3;
            part.cut = true;
            part.rest = step;
            part.rest.bytes += size;
            part.rest.size -= static_cast<std::uint32_t>(size);
            step.size = static_cast<std::uint32_t>(size);
        }
        Cp932Decoder decoder;
        Utf8Form& form = forms[i];
        form.at = static_cast<std::uint32_t>(used);
        form.size = static_cast<std::uint32_t>(cp932_to_utf8(decoder, step.bytes, size, room + used));
        // A cut can split a two-byte character, whose first byte then waits here.
        form.lead = decoder.lead;
        used += form.size;
        if (part.cut) {
            part.end = i + 1;
            return part;
        }
    }
    return Utf8Part{count, false, {}};
}
