/*
 * Holds the dialog function set behind one mutex; each reader gets a copy, so a later swap leaves
 * sets already taken unchanged.
 */
#include "os/windows/DialogFunctions.hpp"

#include <mutex>

namespace MivoOs {

namespace {
std::mutex functionsMutex;
DialogFunctions functionsInUse;
} // namespace

void SetDialogFunctionsForTesting(const DialogFunctions& functions) {
    std::lock_guard<std::mutex> lock(functionsMutex);
    functionsInUse = functions;
}

DialogFunctions DialogFunctionsInUse() {
    std::lock_guard<std::mutex> lock(functionsMutex);
    return functionsInUse;
}

} // namespace MivoOs
