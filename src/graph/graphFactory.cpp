#include "graph/graphFactory.h"
