#include "pipeline/run.h"

int main(int argc, char** argv) {
    return engineMain(argc, argv);
}
