// Zorva: compress images to a target size, offline, in bulk, with form presets.
#include "startup/run.h"

int main() { zorva::run_app(); }
