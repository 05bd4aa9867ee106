// A GUI program (no console of its own, like talvinor.exe) that prints on both streams after
// taking its parent's console.
#include "app/console.h"

#include <cstdio>
#include <iostream>

int main() {
    talvinor::app::attachParentConsole();
    std::printf("probe stdout\n");
    std::fprintf(stderr, "probe stderr\n");
    std::cout << "probe cout" << std::endl;
    return 0;
}
