#include "app/application.h"
#include "app/console.h"

int main(int argc, char** argv) {
    talvinor::app::attachParentConsole();
    return talvinor::app::run(argc, argv);
}
