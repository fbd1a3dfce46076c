#pragma once

#include <iostream>
#include <string>

// The run settings of one analysis: one field per command-line option, plus `defaultAop` (the
// amount of points as given) and `time` (always 0). Created once by the entry point and passed
// by reference; only the single-map pipeline changes a field (`aop`, to the reduced counts).
class Options {
public:
    int mode = 0;
    int period = -1;
    std::string root;
    std::string latfile;
    int aop = 0;
    int defaultAop = 0;
    float silenttime = 0.0f;
    float shift = 0.0f;
    int time = 0;
    int start = 0;
    int end = 0;
    int step = 0;
    int jump = 40;
    float maxDist = 10.0f;
    float cvmin = 0.2f;
    float cvmax = 2.0f;
    int minarrows = 6;
    float variance = 0.3f;
    float intervar = 0.3f;
    int focalth = 25;
    float coresep = 10.0f;
    bool front = false;
    bool graph = false;
    bool quick = false;
    bool focal = true;

    int getMode() const { return mode; }
    int getPeriod() const { return period; }
    const std::string& getRoot() const { return root; }
    const std::string& getLatFile() const { return latfile; }
    int getAop() const { return aop; }
    int getDefaultAop() const { return defaultAop; }
    float getSilentTIme() const { return silenttime; }
    float getShift() const { return shift; }
    int getTime() const { return time; }
    int getStart() const { return start; }
    int getEnd() const { return end; }
    int getStep() const { return step; }
    int getJump() const { return jump; }
    float getMaxDistance() const { return maxDist; }
    float getCvmin() const { return cvmin; }
    float getCvmax() const { return cvmax; }
    int getMinArrows() const { return minarrows; }
    float getVariance() const { return variance; }
    float getIntervar() const { return intervar; }
    int gefocalThreshold() const { return focalth; }
    float getCoreSep() const { return coresep; }
    bool getFront() const { return front; }
    bool getGraph() const { return graph; }
    bool getQuick() const { return quick; }
    bool getFocal() const { return focal; }

    void setMode(int value) { mode = value; }
    void setPeriod(int value) { period = value; }
    void setRoot(const std::string& value) { root = value; }
    void setLatFile(const std::string& value) { latfile = value; }
    // Sets the working point count only; the count as given stays in `defaultAop`.
    void setAop(int value) { aop = value; }
    // Sets the count as given and the working count.
    void setDefaultAop(int value) {
        defaultAop = value;
        aop = value;
    }
    void setTime(int value) { time = value; }
    void setShift(float value) { shift = value; }
    void setSilentTime(float value) { silenttime = value; }
    void setStartTime(int value) { start = value; }
    void setEndTime(int value) { end = value; }
    void setStepTime(int value) { step = value; }
    void setJump(int value) { jump = value; }
    void setMaxDistance(float value) { maxDist = value; }
    void setCvmin(float value) { cvmin = value; }
    void setCvmax(float value) { cvmax = value; }
    void setMinArrows(int value) { minarrows = value; }
    void setVariance(float value) { variance = value; }
    void setIntervar(float value) { intervar = value; }
    void setfocalThreshold(int value) { focalth = value; }
    void setCoreSep(float value) { coresep = value; }
    void setFront(int value) { front = value != 0; }
    void setGraph(int value) { graph = value != 0; }
    void setQuick(int value) { quick = value != 0; }
    void setFocal(int value) { focal = value != 0; }

    bool operator==(const Options&) const = default;

    // The settings table of a single-map run, with the stream's default number format.
    void print(std::ostream& out = std::cout) const {
        out << "\nOptions set to\n"
            << "----------------------------------------\n"
            << "Mode         : " << mode << "\n"
            << "Cycle length : " << period << "\n"
            << "Root         : " << root << "\n"
            << "LAT file     : " << latfile << "\n"
            << "---Calculating--------------------------\n"
            << "Front        : " << front << "\n"
            << "Graph        : " << graph << "\n"
            << "Quick reg    : " << quick << "\n"
            << "Focal        : " << focal << "\n"
            << "----------------------------------------\n"
            << "distance     : " << maxDist << "\n"
            << "cvmin        : " << cvmin << "\n"
            << "cvmax        : " << cvmax << "\n"
            << "coresep      : " << coresep << "\n"
            << "variance     : " << variance << "\n"
            << "intervar     : " << intervar << "\n"
            << "minarrows    : " << minarrows << "\n"
            << "----------------------------------------\n\n";
    }
};
