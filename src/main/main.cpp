/*
 * Hands everything to run_ttyxlat, whose result becomes the process's exit status.
 */
#include "main/startup.h"

int main(int argc, char** argv) { return ttyxlat::run_ttyxlat(argc, argv, TTYXLAT_CONFIG_DIR); }
