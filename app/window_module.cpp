// The window's entry, in the module that the program loads only when it shows the window.
#include "app/application.h"

extern "C" __attribute__((visibility("default"))) int talvinorRunWindow(int argc, char** argv) {
    return talvinor::app::run(argc, argv);
}
