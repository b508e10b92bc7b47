#include "results/ResultActions.hpp"

// Interim: not built yet; the bridge function that calls it does nothing meanwhile.
void PreviewResult() {}
