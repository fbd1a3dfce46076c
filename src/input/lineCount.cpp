#include "input/lineCount.h"

#include <fstream>

int countLines(const std::string& file, int limit) {
    std::ifstream in(file);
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
