#pragma once
#include <cstdint>

namespace imagesaver::transition {

// a*b/c in 64 bits, rounded half away from zero; -1 when c is 0. Every
// geometric quantity of the component goes through this one rounding rule.
constexpr int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    std::int64_t num = static_cast<std::int64_t>(a) * b;
    std::int64_t den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    num += (num >= 0) ? den / 2 : -(den / 2);
    return static_cast<int>(num / den);
}

}  // namespace imagesaver::transition
