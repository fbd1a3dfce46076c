#include "log/log.h"
#include "pipeline/run.h"

int main(int argc, char** argv) {
    StandardOutputSink console;
    return engineMain(argc, argv, console);
}
