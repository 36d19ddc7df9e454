/*
 * Fills each per-speed table with its four values at construction, through a helper that copies
 * four given values into a four-element array in index order.
 */
#include "TParameters.h"

#include <algorithm>
#include <iterator>

namespace {

// Copies c0 to c3 into field[0] to field[3]; the array reference fixes the length at four at
// compile time.
template <class T>
void fill(T (&field)[4], T c0, T c1, T c2, T c3)
{
    const T values[4] = {c0, c1, c2, c3};
    std::copy(std::begin(values), std::end(values), field);
}

} // namespace

TParameters::TParameters()
{
    fill<uint8_t>(silenceMin, 4, 27, 24, 23);
    fill<uint8_t>(silenceMax, 63, 63, 63, 63);
    fill<uint8_t>(silenceDefault, 4, 30, 24, 23);
    // At 5 Mbit/s the turnaround has a single legal value.
    fill<uint8_t>(turnAroundMin, 3, 45, 26, 63);
    fill<uint8_t>(turnAroundMax, 63, 63, 63, 63);
    fill<uint8_t>(turnAroundDefault, 3, 45, 26, 63);
    fill<float>(silenceUnitUs, 1024.0f, 5.0f, 4.0f, 4.0f);
    fill<float>(turnAroundUnitUs, 128.0f, 0.625f, 0.5f, 0.5f);
    fill<float>(tBitUs, 32.0f, 1.0f, 0.4f, 0.2f);
}
