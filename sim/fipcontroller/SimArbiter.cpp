// The bus arbiter's work on the simulated bus.
#include "SimBus.h"
#include "SimController.h"

namespace simfip {

bool Bus::step()
{
    return false;
}

} // namespace simfip
