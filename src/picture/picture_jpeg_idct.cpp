/*
 * Replaces libjpeg's inverse DCTs for square 3, 5, 6, 10 and 12-point scaled blocks with AVX2
 * versions that produce the same bytes. UseVectorInverseDct first checks the processor, the
 * range-limit table's contents and each component's quantization table. It then swaps each
 * qualifying component's inverse_DCT pointer, keeping the replaced function in a HandBack stored
 * in client_data. Each block runs through TransformBlock: dequantize, check bounds, do the column
 * pass eight lanes at a time, transpose, do the row pass, range limit, transpose back and pack to
 * bytes. A block that fails a bound goes to the saved libjpeg function; builds other than x86-64
 * GCC get a stub returning 0.
 */
#include "picture/picture_jpeg_idct.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <jpegint.h>

#if defined(__x86_64__) && defined(__GNUC__)
// Only enables compiling the AVX2 code; whether the processor has AVX2 is still checked at run
// time in UseVectorInverseDct.
#define IMAGESAVER_VECTOR_IDCT 1
#include <immintrin.h>
#endif

namespace imagesaver::picture {

#if IMAGESAVER_VECTOR_IDCT

namespace {

// libjpeg's fixed point: 13 fraction bits, the columns' results kept with 2
// more bits, the rows' descaled by 2^3 beyond that.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// Rounds to the nearest fixed-point integer: Fix(0.707106781) is int(5792.62 + 0.5) = 5793.
constexpr int Fix(double x) { return int(x * (1 << kConstBits) + 0.5); }

// The transforms below compute exactly what libjpeg's C code computes as
// long as every value stays within 32 bits: a block whose dequantized
// coefficients or column results pass these bounds goes to libjpeg. The
// largest sum of the constants' magnitudes any intermediate value carries
// is below 14 (the 12-point transform's), so 2^14 keeps every value below
// 14 x 2^27, within 2^31.
constexpr int kLargestCoefficient = 1 << 14;
constexpr int kLargestColumnValue = 1 << 14;

#pragma GCC push_options
#pragma GCC target("avx2")

// Eight lanes of 32-bit values, or one plain int: the transforms are written
// once for both (the vector for eight columns or rows, the int for a row
// left over).
struct Lanes {
    // The wrapper gives vectors the same operator and helper names as int, so each TransformN
    // template compiles for eight lanes or for one scalar row.
    __m256i v;
};
inline Lanes operator+(Lanes a, Lanes b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm256_sub_epi32(a.v, b.v)}; }
// mullo keeps the low 32 bits of each product, which equals the int product as long as the bounds
// checked in TransformBlock hold.
inline Lanes Mul(Lanes a, int c) { return {_mm256_mullo_epi32(a.v, _mm256_set1_epi32(c))}; }
inline Lanes AddConst(Lanes a, int c) { return {_mm256_add_epi32(a.v, _mm256_set1_epi32(c))}; }
template <int s>
inline Lanes Shl(Lanes a)
{
    return {_mm256_slli_epi32(a.v, s)};
}
template <int s>
inline Lanes Shr(Lanes a)
{
    // An arithmetic shift, so negative lanes round toward minus infinity, as >> does on a negative
    // int under GCC.
    return {_mm256_srai_epi32(a.v, s)};
}

inline int Mul(int a, int c) { return a * c; }
inline int AddConst(int a, int c) { return a + c; }
template <int s>
inline int Shl(int a)
{
    return int(unsigned(a) << s);  // as the vector lanes shift, sign and all
}
template <int s>
inline int Shr(int a)
{
    return a >> s;
}

// The first pass takes dequantized coefficients and keeps kPass1Bits more
// bits; the second takes the first's results and leaves values that are
// descaled by kConstBits + kPass1Bits + 3 bits at the end.
template <class V>
V ColumnDc(V dc)
{
    // Adds half of ColumnOut's 2^11 divisor for rounding: dc = 5 gives 40960 + 1024 = 41984, and
    // ColumnOut turns that into 20, which is 5 with kPass1Bits extra bits.
    return AddConst(Shl<kConstBits>(dc), 1 << (kConstBits - kPass1Bits - 1));
}
template <class V>
V RowDc(V dc)
{
    // Adding 16 before the shift puts 2^17 into the value, which is half of the final 2^18 descale
    // (13 + 2 + 3) done in FinalLanes and FinalSample.
    return Shl<kConstBits>(AddConst(dc, 1 << (kPass1Bits + 2)));
}
template <class V>
V ColumnOut(V x)
{
    return Shr<kConstBits - kPass1Bits>(x);
}

// 3 points: cK is sqrt(2) * cos(K * pi / 6).
template <bool rows, class V>
void Transform3(const V* in, V* out)
{
    V tmp0 = rows ? RowDc(in[0]) : ColumnDc(in[0]);
    V tmp12 = Mul(in[2], Fix(0.707106781));
    const V tmp10 = tmp0 + tmp12;
    const V tmp2 = tmp0 - tmp12 - tmp12;
    tmp0 = Mul(in[1], Fix(1.224744871));
    out[0] = tmp10 + tmp0;
    out[2] = tmp10 - tmp0;
    out[1] = tmp2;
    if (!rows)
        for (int i = 0; i < 3; ++i)
            out[i] = ColumnOut(out[i]);
}

// 5 points: cK is sqrt(2) * cos(K * pi / 10).
template <bool rows, class V>
void Transform5(const V* in, V* out)
{
    V tmp12 = rows ? RowDc(in[0]) : ColumnDc(in[0]);
    V tmp0 = in[2], tmp1 = in[4];
    V z1 = Mul(tmp0 + tmp1, Fix(0.790569415));
    V z2 = Mul(tmp0 - tmp1, Fix(0.353553391));
    V z3 = tmp12 + z2;
    const V tmp10 = z3 + z1;
    const V tmp11 = z3 - z1;
    tmp12 = tmp12 - Shl<2>(z2);
    z2 = in[1];
    z3 = in[3];
    z1 = Mul(z2 + z3, Fix(0.831253876));
    tmp0 = z1 + Mul(z2, Fix(0.513743148));
    tmp1 = z1 - Mul(z3, Fix(2.176250899));
    out[0] = tmp10 + tmp0;
    out[4] = tmp10 - tmp0;
    out[1] = tmp11 + tmp1;
    out[3] = tmp11 - tmp1;
    out[2] = tmp12;
    if (!rows)
        for (int i = 0; i < 5; ++i)
            out[i] = ColumnOut(out[i]);
}

// 6 points: cK is sqrt(2) * cos(K * pi / 12).
template <bool rows, class V>
void Transform6(const V* in, V* out)
{
    V tmp0 = rows ? RowDc(in[0]) : ColumnDc(in[0]);
    V tmp10 = Mul(in[4], Fix(0.707106781));
    V tmp1 = tmp0 + tmp10;
    V tmp11 = tmp0 - tmp10 - tmp10;
    // The odd outputs built from tmp11 add tmp1, which the column pass keeps only at kPass1Bits
    // scale, so tmp11 must be descaled first.
    if (!rows)
        tmp11 = ColumnOut(tmp11);
    tmp0 = Mul(in[2], Fix(1.224744871));
    tmp10 = tmp1 + tmp0;
    const V tmp12 = tmp1 - tmp0;
    const V z1 = in[1], z2 = in[3], z3 = in[5];
    tmp1 = Mul(z1 + z3, Fix(0.366025404));
    tmp0 = tmp1 + Shl<kConstBits>(z1 + z2);
    const V tmp2 = tmp1 + Shl<kConstBits>(z3 - z2);
    // Rows keep this term in 13-bit fixed point for the final descale; columns shift it only by
    // kPass1Bits, the scale ColumnOut would leave, so it joins the already descaled tmp11.
    tmp1 = rows ? Shl<kConstBits>(z1 - z2 - z3) : Shl<kPass1Bits>(z1 - z2 - z3);
    out[0] = tmp10 + tmp0;
    out[5] = tmp10 - tmp0;
    out[2] = tmp12 + tmp2;
    out[3] = tmp12 - tmp2;
    if (!rows)
        for (int i : {0, 5, 2, 3})
            out[i] = ColumnOut(out[i]);
    // Already at the pass's scale.
    out[1] = tmp11 + tmp1;
    out[4] = tmp11 - tmp1;
}

// 10 points: cK is sqrt(2) * cos(K * pi / 20).
template <bool rows, class V>
void Transform10(const V* in, V* out)
{
    V z3 = rows ? RowDc(in[0]) : ColumnDc(in[0]);
    V z4 = in[4];
    V z1 = Mul(z4, Fix(1.144122806));
    V z2 = Mul(z4, Fix(0.437016024));
    V tmp10 = z3 + z1;
    V tmp11 = z3 - z2;
    // Descaled early in the column pass for the same reason as Transform6's tmp11: it is paired
    // with tmp12, which that pass keeps at kPass1Bits scale.
    V tmp22 = z3 - Shl<1>(z1 - z2);
    if (!rows)
        tmp22 = ColumnOut(tmp22);
    z2 = in[2];
    z3 = in[6];
    z1 = Mul(z2 + z3, Fix(0.831253876));
    V tmp12 = z1 + Mul(z2, Fix(0.513743148));
    V tmp13 = z1 - Mul(z3, Fix(2.176250899));
    const V tmp20 = tmp10 + tmp12;
    const V tmp24 = tmp10 - tmp12;
    const V tmp21 = tmp11 + tmp13;
    const V tmp23 = tmp11 - tmp13;

    z1 = in[1];
    z2 = in[3];
    z3 = in[5];
    z4 = in[7];
    tmp11 = z2 + z4;
    tmp13 = z2 - z4;
    tmp12 = Mul(tmp13, Fix(0.309016994));
    const V z5 = Shl<kConstBits>(z3);
    z2 = Mul(tmp11, Fix(0.951056516));
    z4 = z5 + tmp12;
    tmp10 = Mul(z1, Fix(1.396802247)) + z2 + z4;
    const V tmp14 = Mul(z1, Fix(0.221231742)) - z2 + z4;
    z2 = Mul(tmp11, Fix(0.587785252));
    // Shifting by kConstBits - 1 multiplies tmp13 by one half in fixed point.
    z4 = z5 - tmp12 - Shl<kConstBits - 1>(tmp13);
    // Because z5 is z3 shifted by kConstBits, both branches compute z1 - tmp13 - z3, at full
    // fixed-point scale for rows and at kPass1Bits scale for columns.
    tmp12 = rows ? Shl<kConstBits>(z1 - tmp13) - z5 : Shl<kPass1Bits>(z1 - tmp13 - z3);
    tmp11 = Mul(z1, Fix(1.260073511)) - z2 - z4;
    tmp13 = Mul(z1, Fix(0.642039522)) - z2 + z4;

    out[0] = tmp20 + tmp10;
    out[9] = tmp20 - tmp10;
    out[1] = tmp21 + tmp11;
    out[8] = tmp21 - tmp11;
    out[3] = tmp23 + tmp13;
    out[6] = tmp23 - tmp13;
    out[4] = tmp24 + tmp14;
    out[5] = tmp24 - tmp14;
    if (!rows)
        for (int i : {0, 9, 1, 8, 3, 6, 4, 5})
            out[i] = ColumnOut(out[i]);
    // Already at the pass's scale.
    out[2] = tmp22 + tmp12;
    out[7] = tmp22 - tmp12;
}

// 12 points: cK is sqrt(2) * cos(K * pi / 24).
template <bool rows, class V>
void Transform12(const V* in, V* out)
{
    const V z3 = rows ? RowDc(in[0]) : ColumnDc(in[0]);
    V z4 = Mul(in[4], Fix(1.224744871));
    V tmp10 = z3 + z4;
    V tmp11 = z3 - z4;
    z4 = Mul(in[2], Fix(1.366025404));
    const V z1 = Shl<kConstBits>(in[2]);
    const V z2 = Shl<kConstBits>(in[6]);
    V tmp12 = z1 - z2;
    const V tmp21 = z3 + tmp12;
    const V tmp24 = z3 - tmp12;
    tmp12 = z4 + z2;
    const V tmp20 = tmp10 + tmp12;
    const V tmp25 = tmp10 - tmp12;
    tmp12 = z4 - z1 - z2;
    const V tmp22 = tmp11 + tmp12;
    const V tmp23 = tmp11 - tmp12;

    V o1 = in[1], o2 = in[3], o3 = in[5];
    const V o4 = in[7];
    tmp11 = Mul(o2, Fix(1.306562965));
    V tmp14 = Mul(o2, -Fix(0.541196100));
    tmp10 = o1 + o3;
    V tmp15 = Mul(tmp10 + o4, Fix(0.860918669));
    tmp12 = tmp15 + Mul(tmp10, Fix(0.261052384));
    tmp10 = tmp12 + tmp11 + Mul(o1, Fix(0.280143716));
    V tmp13 = Mul(o3 + o4, -Fix(1.045510580));
    tmp12 = tmp12 + (tmp13 + tmp14 - Mul(o3, Fix(1.478575242)));
    tmp13 = tmp13 + (tmp15 - tmp11 + Mul(o4, Fix(1.586706681)));
    tmp15 = tmp15 + (tmp14 - Mul(o1, Fix(0.676326758)) - Mul(o4, Fix(1.982889723)));
    o1 = o1 - o4;
    o2 = o2 - o3;
    o3 = Mul(o1 + o2, Fix(0.541196100));
    tmp11 = o3 + Mul(o1, Fix(0.765366865));
    tmp14 = o3 - Mul(o2, Fix(1.847759065));

    out[0] = tmp20 + tmp10;
    out[11] = tmp20 - tmp10;
    out[1] = tmp21 + tmp11;
    out[10] = tmp21 - tmp11;
    out[2] = tmp22 + tmp12;
    out[9] = tmp22 - tmp12;
    out[3] = tmp23 + tmp13;
    out[8] = tmp23 - tmp13;
    out[4] = tmp24 + tmp14;
    out[7] = tmp24 - tmp14;
    out[5] = tmp25 + tmp15;
    out[6] = tmp25 - tmp15;
    if (!rows)
        for (int i = 0; i < 12; ++i)
            out[i] = ColumnOut(out[i]);
}

// Any N other than 3, 5, 6 or 10 selects the 12-point transform; only those five sizes are ever
// instantiated through VectorTransformFor.
template <int N, bool rows, class V>
void Transform(const V* in, V* out)
{
    if constexpr (N == 3)
        Transform3<rows>(in, out);
    else if constexpr (N == 5)
        Transform5<rows>(in, out);
    else if constexpr (N == 6)
        Transform6<rows>(in, out);
    else if constexpr (N == 10)
        Transform10<rows>(in, out);
    else
        Transform12<rows>(in, out);
}

// The coefficient rows and columns an N-point transform reads.
template <int N>
constexpr int kInputs = N > 8 ? 8 : N;

// libjpeg's range limit on a row result: the value descaled, wrapped into
// -512..511 and clamped to a sample (the packing clamps), as its table does.
inline Lanes FinalLanes(Lanes v)
{
    // Wraps the descaled value into -512..511 and adds 128, leaving clamping to the saturating
    // packs: descaled 600 gives (1112 & 1023) - 384 = -296, which packs to 0.
    const __m256i descaled = _mm256_srai_epi32(v.v, kConstBits + kPass1Bits + 3);
    const __m256i wrapped = _mm256_and_si256(_mm256_add_epi32(descaled, _mm256_set1_epi32(512)), _mm256_set1_epi32(1023));
    return {_mm256_sub_epi32(wrapped, _mm256_set1_epi32(512 - 128))};
}
inline JSAMPLE FinalSample(int v)
{
    // Unlike the lane version, this clamps itself: descaled -10 gives 502 - 512 + 128 = 118.
    const int w = (((v >> (kConstBits + kPass1Bits + 3)) + 512) & 1023) - 512 + 128;
    return JSAMPLE(w < 0 ? 0 : w > 255 ? 255 : w);
}

inline void Transpose(__m256i* r)
{
    // Interleaves 32-bit, then 64-bit, pairs within each 128-bit half, then joins low halves
    // (0x20) into rows 0..3 and high halves (0x31) into rows 4..7, giving an 8x8 transpose.
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Eight 32-bit samples, already range limited, as eight bytes.
inline std::uint64_t PackSamples(__m256i v)
{
    // Packing works per 128-bit half, so the low four bytes of each half hold lanes 0..3 and 4..7;
    // signed then unsigned saturation clamps each value to 0..255.
    const __m256i words = _mm256_packs_epi32(v, v);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const auto low = std::uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    const auto high = std::uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    return std::uint64_t(low) | (std::uint64_t(high) << 32);
}

inline bool AnyLaneAbove(__m256i largest, int inputs, int bound)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lanes at or past `inputs` hold coefficient columns the transform never reads, so they are
    // zeroed and cannot force a hand-back.
    const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(inputs), lane);
    const __m256i above = _mm256_cmpgt_epi32(_mm256_and_si256(largest, used), _mm256_set1_epi32(bound));
    return _mm256_movemask_epi8(above) != 0;
}

// One block; false, with nothing written, when a value could leave 32 bits.
template <int N>
bool TransformBlock(const JCOEF* coef, const UINT16* quant, JSAMPARRAY output, JDIMENSION column)
{
    constexpr int in = kInputs<N>;
    Lanes dq[8];
    __m256i largest = _mm256_setzero_si256();
    for (int k = 0; k < in; ++k) {
        // Row k of the coefficient block: coefficients are sign-extended and multipliers
        // zero-extended, so each product stays below 2^30. Only the kInputs rows the transform
        // reads are loaded.
        const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * k)));
        const __m256i q = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * k)));
        dq[k].v = _mm256_mullo_epi32(c, q);
        largest = _mm256_max_epi32(largest, _mm256_abs_epi32(dq[k].v));
    }
    if (AnyLaneAbove(largest, in, kLargestCoefficient))
        return false;

    // Columns: lane c is column c; ws[r] is row r of the work array.
    Lanes ws[N];
    // Each lane transforms one coefficient column into N work rows; for N below 8, lanes N..7
    // carry unused values.
    Transform<N, false>(dq, ws);
    largest = _mm256_setzero_si256();
    for (int r = 0; r < N; ++r)
        largest = _mm256_max_epi32(largest, _mm256_abs_epi32(ws[r].v));
    if (AnyLaneAbove(largest, in, kLargestColumnValue))
        return false;

    // Rows, eight at a time: lane r is row r.
    constexpr int vectorRows = N < 8 ? N : 8;
    // Zero rows pad N below 8, so after the transpose t[k] holds input k of each of the first
    // eight work rows, one row per lane.
    __m256i t[8];
    for (int r = 0; r < 8; ++r)
        t[r] = r < vectorRows ? ws[r].v : _mm256_setzero_si256();
    Transpose(t);
    Lanes columnsIn[8], samples[N];
    for (int k = 0; k < 8; ++k)
        columnsIn[k].v = t[k];
    // samples[j], lane r, is output column j of row r.
    Transform<N, true>(columnsIn, samples);
    __m256i first[8], second[8];
    for (int j = 0; j < 8; ++j)
        first[j] = j < N ? FinalLanes(samples[j]).v : _mm256_setzero_si256();
    // Turns samples back to one output row per vector: first[r] holds columns 0..7 of row r, and
    // second[r] holds columns 8..N-1.
    Transpose(first);
    if constexpr (N > 8) {
        for (int j = 0; j < 8; ++j)
            second[j] = j + 8 < N ? FinalLanes(samples[j + 8]).v : _mm256_setzero_si256();
        Transpose(second);
    }
    for (int r = 0; r < vectorRows; ++r) {
        JSAMPROW out = output[r] + column;
        const std::uint64_t bytes = PackSamples(first[r]);
        // Copies only the block's N (or first 8) bytes, so output columns past this block are not
        // touched.
        std::memcpy(out, &bytes, N < 8 ? N : 8);
        if constexpr (N > 8) {
            const std::uint64_t more = PackSamples(second[r]);
            std::memcpy(out + 8, &more, N - 8);
        }
    }
    // Rows past the eighth one at a time.
    for (int r = vectorRows; r < N; ++r) {
        alignas(32) int values[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(values), ws[r].v);
        int result[N];
        Transform<N, true>(values, result);
        JSAMPROW out = output[r] + column;
        for (int j = 0; j < N; ++j)
            out[j] = FinalSample(result[j]);
    }
    return true;
}

#pragma GCC pop_options

// The libjpeg transforms handed back to, per component.
struct HandBack {
    // Indexed by component_index; only components whose transform was swapped have an entry.
    inverse_DCT_method_ptr original[MAX_COMPONENTS];
};

template <int N>
__attribute__((target("avx2"))) void VectorInverseDct(j_decompress_ptr cinfo, jpeg_component_info* component,
                                                      JCOEFPTR coef, JSAMPARRAY output, JDIMENSION column)
{
    // TransformBlock writes nothing when it fails, so the saved libjpeg transform redoes the whole
    // block with the same arguments.
    if (!TransformBlock<N>(coef, component->quant_table->quantval, output, column))
        static_cast<HandBack*>(cinfo->client_data)->original[component->component_index](cinfo, component, coef,
                                                                                          output, column);
}

// Block sizes other than these keep libjpeg's transform; 0, given for non-square blocks, also
// yields nullptr.
inverse_DCT_method_ptr VectorTransformFor(int size)
{
    switch (size) {
    case 3: return VectorInverseDct<3>;
    case 5: return VectorInverseDct<5>;
    case 6: return VectorInverseDct<6>;
    case 10: return VectorInverseDct<10>;
    case 12: return VectorInverseDct<12>;
    default: return nullptr;
    }
}

// What libjpeg's range-limit table holds at the index a row result gives.
int ExpectedLimit(int index) { return index < 128 ? index + 128 : index < 512 ? 255 : index < 896 ? 0 : index - 896; }

}  // namespace

int UseVectorInverseDct(j_decompress_ptr cinfo)
{
    // client_data must be free because it is used for the HandBack; idct and sample_range_limit
    // are checked because they are needed below.
    if (!__builtin_cpu_supports("avx2") || !cinfo->idct || cinfo->client_data || !cinfo->sample_range_limit)
        return 0;
    // Any difference from the layout FinalLanes and FinalSample reproduce disables every swap:
    // index 100 must hold 228, and index 900 must hold 4.
    const JSAMPLE* limit = cinfo->sample_range_limit + CENTERJSAMPLE;
    for (int i = 0; i < 1024; ++i)
        if (limit[i] != ExpectedLimit(i))
            return 0;
    HandBack* handBack = nullptr;
    int given = 0;
    for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
        jpeg_component_info* component = cinfo->comp_info + ci;
#if JPEG_LIB_VERSION >= 70
        // Only square scaled blocks qualify; a component whose horizontal and vertical sizes
        // differ gets size 0 and stays with libjpeg.
        const int size = component->DCT_h_scaled_size == component->DCT_v_scaled_size ? component->DCT_h_scaled_size : 0;
#else
        const int size = component->DCT_scaled_size;
#endif
        const inverse_DCT_method_ptr vector = VectorTransformFor(size);
        // VectorInverseDct looks up the saved function by component_index while it is stored here
        // by ci, so the two must agree.
        if (!vector || !component->component_needed || !component->quant_table || component->component_index != ci)
            continue;
        // A multiplier past 32767 is negative in libjpeg's 16-bit table.
        bool plain = true;
        // One such multiplier leaves the whole component with libjpeg's transform.
        for (int i = 0; i < DCTSIZE2; ++i)
            plain = plain && component->quant_table->quantval[i] <= 32767;
        if (!plain)
            continue;
        // Allocated at most once, from libjpeg's image pool, and only when some component
        // qualifies.
        if (!handBack)
            handBack = static_cast<HandBack*>(
                (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(HandBack)));
        // The original pointer is saved before it is overwritten, so VectorInverseDct can always
        // reach it.
        handBack->original[ci] = cinfo->idct->inverse_DCT[ci];
        cinfo->idct->inverse_DCT[ci] = vector;
        ++given;
    }
    if (given)
        cinfo->client_data = handBack;
    return given;
}

#else

// Without the AVX2 build, no component is ever given the faster transform.
int UseVectorInverseDct(j_decompress_ptr) { return 0; }

#endif

}  // namespace imagesaver::picture
