#include "picture/picture_resample.h"

#include "picture/picture_cancel.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imagesaver::picture {

namespace {

#if defined(__x86_64__)
const bool kHaveSse41 = __builtin_cpu_supports("sse4.1");
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHaveSse41 = false;
constexpr bool kHaveAvx2 = false;
#endif

}  // namespace

// Output pixel i covers source [i * s / t, (i + 1) * s / t). The overlaps
// with source pixels, in 4096ths, are rounded and the largest one corrected
// so that each output pixel's weights add up to exactly 4096.
std::vector<std::vector<AreaShrinker::Tap>> AreaShrinker::Taps(int source, int target)
{
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target));
    const double scale = double(source) / target;
    for (int i = 0; i < target; ++i) {
        const double begin = i * scale, end = std::min(double(source), (i + 1) * scale);
        std::vector<Tap>& list = taps[std::size_t(i)];
        int sum = 0;
        for (int s = int(begin); s < source && s < end; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
            const int weight = int(std::lround(overlap / scale * 4096.0));
            if (weight > 0) {
                list.push_back({s, weight});
                sum += weight;
            }
        }
        if (list.empty())
            list.push_back({std::min(source - 1, int(begin)), 0});
        auto largest = std::max_element(list.begin(), list.end(), [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
        largest->weight += 4096 - sum;
    }
    return taps;
}

AreaShrinker::AreaShrinker(QSize source, QSize target, Kernel kernel)
    : source_(source), target_(target, QImage::Format_RGB888)
{
    if (target_.isNull())
        return;
    const std::vector<std::vector<Tap>> columns = Taps(source.width(), target.width());
    for (const std::vector<Tap>& c : columns)
        columnTaps_ = std::max(columnTaps_, int(c.size()));
    columnOffsets_.resize(columns.size() * std::size_t(columnTaps_));
    columnWeights_.resize(columnOffsets_.size());
    for (const std::vector<Tap>& c : columns) {
        columnFirst_.push_back(c.front().index);
        columnLast_.push_back(c.back().index);
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        for (int k = 0; k < columnTaps_; ++k) {
            const std::size_t at = i * std::size_t(columnTaps_) + std::size_t(k);
            const bool real = k < int(columns[i].size());
            const Tap t = real ? columns[i][std::size_t(k)] : columns[i].front();
            columnOffsets_[at] = unsigned(t.index) * 3;
            columnWeights_[at] = real ? unsigned(t.weight) : 0;
        }
    // The vector rows read 16 bytes from each column's first source pixel:
    // its taps must be side by side within four pixels, and the read within
    // the row (the columns after the first one whose read would pass its end
    // go the plain way).
    if (kernel != Kernel::Portable && kHaveSse41) {
        bool sideBySide = columnTaps_ <= 4;
        for (std::size_t i = 0; sideBySide && i < columns.size(); ++i)
            for (std::size_t k = 0; k < columns[i].size(); ++k)
                sideBySide = sideBySide && columns[i][k].index == columns[i][0].index + int(k);
        if (sideBySide) {
            const unsigned rowBytes = unsigned(source.width()) * 3;
            while (vectorColumns_ < int(columns.size())
                   && unsigned(columns[std::size_t(vectorColumns_)][0].index) * 3 + 16 <= rowBytes)
                ++vectorColumns_;
            vectorOffsets_.resize(std::size_t(vectorColumns_));
            vectorWeights_.assign(std::size_t(vectorColumns_) * 8, 0);
            for (std::size_t i = 0; i < std::size_t(vectorColumns_); ++i) {
                vectorOffsets_[i] = unsigned(columns[i][0].index) * 3;
                for (std::size_t k = 0; k < columns[i].size(); ++k)
                    vectorWeights_[8 * i + k] = vectorWeights_[8 * i + 4 + k] = short(columns[i][k].weight);
            }
        }
        vectorAccumulate_ = true;
        avx2_ = kernel == Kernel::Fastest && kHaveAvx2;
    }
    const std::vector<std::vector<Tap>> perOutputRow = Taps(source.height(), target.height());
    rowTapsStart_.assign(std::size_t(source.height()) + 1, 0);
    for (const std::vector<Tap>& taps : perOutputRow)
        for (const Tap& t : taps)
            ++rowTapsStart_[std::size_t(t.index) + 1];
    for (std::size_t i = 1; i < rowTapsStart_.size(); ++i)
        rowTapsStart_[i] += rowTapsStart_[i - 1];
    rowTaps_.resize(rowTapsStart_.back());
    std::vector<unsigned> filled(rowTapsStart_.begin(), rowTapsStart_.end() - 1);
    lastSourceRow_.resize(std::size_t(target.height()));
    for (int j = 0; j < target.height(); ++j) {
        for (const Tap& t : perOutputRow[std::size_t(j)])
            rowTaps_[filled[std::size_t(t.index)]++] = {j, t.weight};
        lastSourceRow_[std::size_t(j)] = perOutputRow[std::size_t(j)].back().index;
    }
    horizontal_.assign(std::size_t(target.width()) * 3, 0);
    accumulator_[0].assign(horizontal_.size(), 0);
    accumulator_[1].assign(horizontal_.size(), 0);
}

// One source row shrunk horizontally into horizontal_, with `taps` source
// pixels per output pixel (0: columnTaps_, not known when compiled).
template <int taps>
void AreaShrinker::ShrinkRow(const uchar* __restrict rgb, int from)
{
    const int n = taps > 0 ? taps : columnTaps_;
    const int tw = target_.width();
    const unsigned* __restrict offsets = columnOffsets_.data() + std::size_t(from) * std::size_t(n);
    const unsigned* __restrict weights = columnWeights_.data() + std::size_t(from) * std::size_t(n);
    unsigned* __restrict h = horizontal_.data();
    for (int i = from; i < tw; ++i, offsets += n, weights += n) {
        unsigned r = 0, g = 0, b = 0;
        for (int k = 0; k < n; ++k) {
            const uchar* p = rgb + offsets[k];
            r += p[0] * weights[k];
            g += p[1] * weights[k];
            b += p[2] * weights[k];
        }
        h[3 * i] = r >> 4;
        h[3 * i + 1] = g >> 4;
        h[3 * i + 2] = b >> 4;
    }
}

#if defined(__x86_64__)
// A column's four source pixels, R G B R G B ..., are spread into 16-bit
// lanes R0 R1 R2 R3 G0 G1 G2 G3 and B0 B1 B2 B3 0 0 0 0; one multiply-add by
// the column's weights and one horizontal add leave its R, G and B sums,
// the very integers the plain loop adds up.
__attribute__((target("sse4.1"))) void AreaShrinker::ShrinkRowVector(const uchar* rgb, int from)
{
    const __m128i redGreen = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1);
    const __m128i blue = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const unsigned* offsets = vectorOffsets_.data();
    const short* weights = vectorWeights_.data();
    unsigned* h = horizontal_.data();
    const int n = vectorColumns_;
    for (int i = from; i < n; ++i) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + offsets[i]));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * i));
        const __m128i rg = _mm_madd_epi16(_mm_shuffle_epi8(p, redGreen), w);
        const __m128i b = _mm_madd_epi16(_mm_shuffle_epi8(p, blue), w);
        const __m128i sums = _mm_srli_epi32(_mm_hadd_epi32(rg, b), 4);  // R G B 0
        // Three lanes wanted; the fourth lands on the next column's R, which
        // that column then writes.
        if (3 * i + 4 <= int(horizontal_.size()))
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 3 * i), sums);
        else {
            h[3 * i] = unsigned(_mm_extract_epi32(sums, 0));
            h[3 * i + 1] = unsigned(_mm_extract_epi32(sums, 1));
            h[3 * i + 2] = unsigned(_mm_extract_epi32(sums, 2));
        }
    }
}

// The same as ShrinkRowVector, two columns at a time, one in each half;
// the second column's store overwrites the first one's fourth lane.
__attribute__((target("avx2"))) int AreaShrinker::ShrinkRowAvx2(const uchar* rgb)
{
    const __m256i redGreen = _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1,
                                              0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1);
    const __m256i blue = _mm256_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const unsigned* offsets = vectorOffsets_.data();
    const short* weights = vectorWeights_.data();
    unsigned* h = horizontal_.data();
    // Both columns' four-lane stores stay within horizontal_.
    const int pairs = std::min(vectorColumns_, int(horizontal_.size() / 3) - 1) / 2;
    for (int i = 0; i < 2 * pairs; i += 2) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + offsets[i]));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + offsets[i + 1]));
        const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * i));
        const __m256i rg = _mm256_madd_epi16(_mm256_shuffle_epi8(p, redGreen), w);
        const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(p, blue), w);
        const __m256i sums = _mm256_srli_epi32(_mm256_hadd_epi32(rg, b), 4);  // R G B 0 | R G B 0
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 3 * i), _mm256_castsi256_si128(sums));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 3 * i + 3), _mm256_extracti128_si256(sums, 1));
    }
    return 2 * pairs;
}

__attribute__((target("avx2"))) void AreaShrinker::AccumulateAvx2(unsigned* acc, unsigned weight) const
{
    const std::size_t n = horizontal_.size();
    const unsigned* h = horizontal_.data();
    const __m256i w = _mm256_set1_epi32(int(weight));
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + k));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + k), _mm256_add_epi32(a, _mm256_mullo_epi32(v, w)));
    }
    for (; k < n; ++k)
        acc[k] += h[k] * weight;
}

// The sums are at most 255 x 2^20 + 2^19 (weights of 2^12 on 8.8 values),
// so they pack without sign trouble; the packs saturate at 255 as min does.
__attribute__((target("avx2"))) void AreaShrinker::FinishRowAvx2(unsigned* acc, uchar* out) const
{
    const std::size_t n = horizontal_.size();
    const __m256i half = _mm256_set1_epi32(1 << 19);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        auto* a = reinterpret_cast<__m256i*>(acc + k);
        const __m256i low = _mm256_srli_epi32(_mm256_add_epi32(_mm256_loadu_si256(a), half), 20);
        const __m256i high = _mm256_srli_epi32(_mm256_add_epi32(_mm256_loadu_si256(a + 1), half), 20);
        // The packs work within halves: put the sixteen bytes back in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
        _mm256_storeu_si256(a, zero);
        _mm256_storeu_si256(a + 1, zero);
    }
    for (; k < n; ++k) {
        out[k] = uchar(std::min(255u, (acc[k] + (1u << 19)) >> 20));
        acc[k] = 0;
    }
}

__attribute__((target("sse4.1"))) void AreaShrinker::AccumulateVector(unsigned* acc, unsigned weight) const
{
    const std::size_t n = horizontal_.size();
    const unsigned* h = horizontal_.data();
    const __m128i w = _mm_set1_epi32(int(weight));
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + k), _mm_add_epi32(a, _mm_mullo_epi32(v, w)));
    }
    for (; k < n; ++k)
        acc[k] += h[k] * weight;
}
#else
void AreaShrinker::ShrinkRowVector(const uchar*, int) {}
int AreaShrinker::ShrinkRowAvx2(const uchar*) { return 0; }
void AreaShrinker::AccumulateVector(unsigned*, unsigned) const {}
void AreaShrinker::AccumulateAvx2(unsigned*, unsigned) const {}
void AreaShrinker::FinishRowAvx2(unsigned*, uchar*) const {}
#endif

void AreaShrinker::Accumulate(unsigned* __restrict acc, unsigned weight) const
{
    if (avx2_) {
        AccumulateAvx2(acc, weight);
        return;
    }
    if (vectorAccumulate_) {
        AccumulateVector(acc, weight);
        return;
    }
    const std::size_t n = horizontal_.size();
    const unsigned* __restrict h = horizontal_.data();
    for (std::size_t k = 0; k < n; ++k)
        acc[k] += h[k] * weight;
}

void AreaShrinker::PushRow(const uchar* rgb)
{
    if (target_.isNull() || row_ >= source_.height())
        return;
    int from = 0;
    if (vectorColumns_ > 0) {
        ShrinkRowVector(rgb, avx2_ ? ShrinkRowAvx2(rgb) : 0);
        from = vectorColumns_;
    }
    switch (columnTaps_) {
    case 1: ShrinkRow<1>(rgb, from); break;
    case 2: ShrinkRow<2>(rgb, from); break;
    case 3: ShrinkRow<3>(rgb, from); break;
    case 4: ShrinkRow<4>(rgb, from); break;
    default: ShrinkRow<0>(rgb, from); break;
    }
    AccumulateRow();
}

bool AreaShrinker::BeginBand(int rows)
{
    bandRows_ = std::clamp(rows, 0, source_.height() - row_);
    try {
        carry_.assign(std::size_t(bandRows_) * 3, 0);
    } catch (const std::bad_alloc&) {
        bandRows_ = 0;
        return false;
    }
    return true;
}

void AreaShrinker::PutPiece(int row, int x, int count, const uchar* rgb)
{
    if (target_.isNull() || row < 0 || row >= bandRows_ || x < 0 || count <= 0 || x + count > source_.width())
        return;
    const int end = x + count;
    std::uint32_t* carry = carry_.data() + std::size_t(row) * 3;
    // Output columns reach source columns in order: the first one this piece
    // feeds is the first that reaches x.
    int i = int(std::lower_bound(columnLast_.begin(), columnLast_.end(), x) - columnLast_.begin());
    for (; i < target_.width() && columnFirst_[std::size_t(i)] < end; ++i) {
        std::uint32_t sum[3] = {0, 0, 0};
        if (columnFirst_[std::size_t(i)] < x)  // begun by the piece before
            std::copy_n(carry, 3, sum);
        const std::size_t at = std::size_t(i) * std::size_t(columnTaps_);
        for (int k = 0; k < columnTaps_; ++k) {
            const unsigned weight = columnWeights_[at + std::size_t(k)];
            const int source = int(columnOffsets_[at + std::size_t(k)] / 3);
            if (weight == 0 || source < x || source >= end)
                continue;
            const uchar* p = rgb + std::size_t(source - x) * 3;
            sum[0] += p[0] * weight;
            sum[1] += p[1] * weight;
            sum[2] += p[2] * weight;
        }
        if (columnLast_[std::size_t(i)] >= end) {  // the next piece goes on with it
            std::copy_n(sum, 3, carry);
            continue;
        }
        const unsigned shrunk[3] = {sum[0] >> 4, sum[1] >> 4, sum[2] >> 4};
        AccumulateColumn(row_ + row, i, shrunk);
    }
}

void AreaShrinker::EndBand()
{
    row_ += bandRows_;
    bandRows_ = 0;
    while (finished_ < target_.height() && lastSourceRow_[std::size_t(finished_)] < row_)
        ++finished_;
}

// The sums are the ones AccumulateRow makes for this column, added in the
// same order of source rows, so the output is the same to the bit.
void AreaShrinker::AccumulateColumn(int row, int column, const unsigned* shrunk)
{
    const std::size_t k = std::size_t(column) * 3;
    for (const Tap& t : RowTaps(row)) {
        unsigned* acc = accumulator_[t.index & 1].data() + k;
        for (int c = 0; c < 3; ++c)
            acc[c] += shrunk[c] * unsigned(t.weight);
        if (lastSourceRow_[std::size_t(t.index)] == row) {
            uchar* out = target_.scanLine(t.index) + k;
            for (int c = 0; c < 3; ++c) {
                out[c] = uchar(std::min(255u, (acc[c] + (1u << 19)) >> 20));
                acc[c] = 0;
            }
        }
    }
}

void AreaShrinker::AccumulateRow()
{
    // Each source row feeds at most two neighbouring output rows, kept in
    // two accumulators by the parity of the output row.
    for (const Tap& t : RowTaps(row_)) {
        unsigned* __restrict acc = accumulator_[t.index & 1].data();
        Accumulate(acc, unsigned(t.weight));
        if (lastSourceRow_[std::size_t(t.index)] == row_) {
            FinishRow(acc, target_.scanLine(t.index));
            finished_ = t.index + 1;
        }
    }
    ++row_;
}

void AreaShrinker::FinishRow(unsigned* __restrict acc, uchar* __restrict out) const
{
    if (avx2_) {
        FinishRowAvx2(acc, out);
        return;
    }
    const std::size_t n = horizontal_.size();
    for (std::size_t k = 0; k < n; ++k)
        out[k] = uchar(std::min(255u, (acc[k] + (1u << 19)) >> 20));
    std::fill_n(acc, n, 0u);
}

QImage ShrinkPicture(const QImage& rgb888, QSize target, const std::atomic<bool>* cancelled)
{
    AreaShrinker shrinker(rgb888.size(), target);
    if (shrinker.Result().isNull())
        return QImage();
    for (int y = 0; y < rgb888.height(); ++y) {
        if (ReadCancelled(cancelled))
            return QImage();
        shrinker.PushRow(rgb888.constScanLine(y));
    }
    return shrinker.Result();
}

}  // namespace imagesaver::picture
