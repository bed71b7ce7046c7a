#include "picture/picture_resample.h"

#include "picture/picture_cancel.h"

#include <algorithm>
#include <cmath>

namespace imagesaver::picture {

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

AreaShrinker::AreaShrinker(QSize source, QSize target) : source_(source), target_(target, QImage::Format_RGB888)
{
    if (target_.isNull())
        return;
    const std::vector<std::vector<Tap>> columns = Taps(source.width(), target.width());
    for (const std::vector<Tap>& c : columns)
        columnTaps_ = std::max(columnTaps_, int(c.size()));
    columnOffsets_.resize(columns.size() * std::size_t(columnTaps_));
    columnWeights_.resize(columnOffsets_.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        for (int k = 0; k < columnTaps_; ++k) {
            const std::size_t at = i * std::size_t(columnTaps_) + std::size_t(k);
            const bool real = k < int(columns[i].size());
            const Tap t = real ? columns[i][std::size_t(k)] : columns[i].front();
            columnOffsets_[at] = unsigned(t.index) * 3;
            columnWeights_[at] = real ? unsigned(t.weight) : 0;
        }
    const std::vector<std::vector<Tap>> perOutputRow = Taps(source.height(), target.height());
    rows_.resize(std::size_t(source.height()));
    lastSourceRow_.resize(std::size_t(target.height()));
    for (int j = 0; j < target.height(); ++j) {
        for (const Tap& t : perOutputRow[std::size_t(j)])
            rows_[std::size_t(t.index)].push_back({j, t.weight});
        lastSourceRow_[std::size_t(j)] = perOutputRow[std::size_t(j)].back().index;
    }
    horizontal_.assign(std::size_t(target.width()) * 3, 0);
    accumulator_[0].assign(horizontal_.size(), 0);
    accumulator_[1].assign(horizontal_.size(), 0);
}

// One source row shrunk horizontally into horizontal_, with `taps` source
// pixels per output pixel (0: columnTaps_, not known when compiled).
template <int taps>
void AreaShrinker::ShrinkRow(const uchar* __restrict rgb)
{
    const int n = taps > 0 ? taps : columnTaps_;
    const int tw = target_.width();
    const unsigned* __restrict offsets = columnOffsets_.data();
    const unsigned* __restrict weights = columnWeights_.data();
    unsigned* __restrict h = horizontal_.data();
    for (int i = 0; i < tw; ++i, offsets += n, weights += n) {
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

void AreaShrinker::PushRow(const uchar* rgb)
{
    if (target_.isNull() || row_ >= source_.height())
        return;
    switch (columnTaps_) {
    case 1: ShrinkRow<1>(rgb); break;
    case 2: ShrinkRow<2>(rgb); break;
    case 3: ShrinkRow<3>(rgb); break;
    case 4: ShrinkRow<4>(rgb); break;
    default: ShrinkRow<0>(rgb); break;
    }
    // Each source row feeds at most two neighbouring output rows, kept in
    // two accumulators by the parity of the output row.
    const std::size_t n = horizontal_.size();
    const unsigned* __restrict h = horizontal_.data();
    for (const Tap& t : rows_[std::size_t(row_)]) {
        unsigned* __restrict acc = accumulator_[t.index & 1].data();
        const unsigned w = unsigned(t.weight);
        for (std::size_t k = 0; k < n; ++k)
            acc[k] += h[k] * w;
        if (lastSourceRow_[std::size_t(t.index)] == row_) {
            uchar* __restrict out = target_.scanLine(t.index);
            for (std::size_t k = 0; k < n; ++k)
                out[k] = uchar(std::min(255u, (acc[k] + (1u << 19)) >> 20));
            std::fill_n(acc, n, 0u);
        }
    }
    ++row_;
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
