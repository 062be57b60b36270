// The demo's own sources, compiled into this test program (the demo is an executable).
#include "apps/nwater/nwater.cpp"
#include "apps/nwater/water_pool.cpp"
