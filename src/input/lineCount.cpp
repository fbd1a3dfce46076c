#include "input/lineCount.h"

#include <fstream>

int countLines(const std::string& file, int limit) {
    // Binary: a Windows text stream would end at a byte 0x1A; line ends are the caller's matter.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return 0;
    }
    int count = 0;
    std::string line;
    while (count < limit && std::getline(in, line)) {
        ++count;
    }
    return count;
}
