#include "bridge/ApiRequestHandoff.hpp"

// Interim, until the API request pipeline lands: the arguments are read (so a malformed call fails
// the same way), nothing is sent and the page gets no answer.
void HandleApiRequest(MivoBridge&, const GS::Ref<MivoJsBase>& argument) {
    for (std::size_t index = 0; index < 4; ++index)
        GetArrayItemString(argument, index);
}
