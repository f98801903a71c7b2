#include "host/startup.h"

int main(int argc, char** argv) {
    return ironvale_main(argc, argv);
}
