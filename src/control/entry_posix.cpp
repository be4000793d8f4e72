/*
 * Hands argv on unconverted, so file names keep the bytes typed.
 */
#include "control/main.h"

int main(int argc, char** argv) { return run_kestorin(argc, argv); }
