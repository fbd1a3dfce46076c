#include "input/lineCount.h"

#include "input/inputFile.h"

int countLines(const std::string& file, int limit) {
    InputFile in(file);
    int count = 0;
    std::string line;
    while (count < limit && in.nextLine(line)) {
        ++count;
    }
    return count;
}
