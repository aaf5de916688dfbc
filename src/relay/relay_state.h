// The relay's buffers and carried state, one set per direction, so that
// nothing one direction holds can be overwritten by the other. Created once
// before the relay starts (the relay allocates nothing while it runs) and
// passed to it.
#pragma once

#include "bytes/staging.h"
#include "input/input_walk.h"
#include "output/output_filter.h"
#include "output/program_modes.h"

namespace ttyxlat {

// What the user types, on its way to the shell.
struct typed_direction {
    unsigned char read_buffer[relay_buffer_size];
    staging_area staging;
    input_pipeline pipeline;
};

// What the shell writes, on its way to the user.
struct shown_direction {
    unsigned char read_buffer[relay_buffer_size];
    staging_area staging;
    filter_state filter;
    output_plan plan;
    program_modes modes;  // what the shell's programs set on the user's terminal
};

struct relay_state {
    typed_direction typed;
    shown_direction shown;
};

}  // namespace ttyxlat
