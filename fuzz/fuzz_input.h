#pragma once
// Splitting one fuzz input into the parts a target needs: leading fields
// ended by a separator byte, then the rest. Missing fields are empty, so every
// input is usable and a seed file (with no separators) is taken whole as the
// rest.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzFields {
    std::vector<QByteArray> Fields;
    QByteArray Rest;
};

// Up to `count` fields ended by `separator`, taken only when the input holds
// all of them; otherwise no fields and the whole input as the rest.
inline FuzzFields SplitFuzzInput(const std::uint8_t* data, std::size_t size, int count, char separator)
{
    FuzzFields result;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = bytes.indexOf(separator, at);
        if (end < 0) {
            result.Fields.clear();
            result.Rest = bytes;
            return result;
        }
        result.Fields.push_back(bytes.mid(at, end - at));
        at = end + 1;
    }
    result.Rest = bytes.mid(at);
    return result;
}

// Stops the target with a message: the fuzzer and the replay tool both take
// an abort as a finding.
[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) \
            FuzzCheckFailed(#condition, __FILE__, __LINE__); \
    } while (false)
