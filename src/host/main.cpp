/*
 * Installs the stop signals first, then returns ironvale_main's result as exit status.
 */
#include "host/startup.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
    install_stop_signals();
    return ironvale_main(argc, argv);
}
