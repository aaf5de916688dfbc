/*
 * Runs typed bytes through step_input and gathers what comes out in the staging area, so master
 * gets blocks, not single bytes.
 */
#include "relay/input_walk.h"

namespace ttyxlat {

bool translate_input(translation_tables& tables, const unsigned char* bytes, int n,
                     staging_area& staging, output_sink& master) {
    for (int i = 0; i < n; ++i) {
        const int out = step_input(tables, bytes[i]) & 0xFF;
        if (out == 0) continue;  // held as part of a sequence, or dropped
        // Flushed before the store, so staged is a valid index there.
        if (staging.staged > staging_limit - 1 && !flush_staged(staging, master)) return false;
        staging.staging_buffer[staging.staged++] = static_cast<unsigned char>(out);
    }
    if (staging.staged > 0) return flush_staged(staging, master);
    return true;
}

}  // namespace ttyxlat
