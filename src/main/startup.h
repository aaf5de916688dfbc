// The whole run, from the command line to the end message.
#pragma once

namespace ttyxlat {

// Returns the exit status. `config_dir` holds map files and the defaults file.
int run_ttyxlat(int argc, char** argv, const char* config_dir);

}  // namespace ttyxlat
