#include "app/application.h"

int main(int argc, char** argv) {
    return talvinor::app::run(argc, argv);
}
