/*
 * keymap.cpp - the scan-code table of the PC keyboard as the window system
 * reports it, and the shifted forms of the punctuation and digit keys, which
 * are reported as their own keys when characters are translated.
 */
#include "platform/video/os2/keymap.h"

#include <cstring>
#include <iterator>
#include <utility>

// Two constant tables serve two independent lookups. QEL_Os2FillKeymap spreads a sparse list of
// scan and key pairs over this array, so that a reader can index it directly by scan code; until
// it has run, each entry is 0. QEL_Os2ShiftedKey searches its own table on each call and needs no
// filling first.
uint16_t QEL_Os2Keymap[256];

namespace {

// The one-byte scan keeps the index inside the 256 entries of QEL_Os2Keymap.
struct Pair {
    uint8_t scan;
    uint16_t key;
};

// Scan codes left out, such as 84, 85 and 89, stay 0 in the filled array.
constexpr Pair kPairs[] = {
    {1, 27},    {2, 49},    {3, 50},    {4, 51},    {5, 52},    {6, 53},    {7, 54},    {8, 55},
    {9, 56},    {10, 57},   {11, 48},   {12, 45},   {13, 61},   {14, 8},    {15, 9},    {16, 113},
    {17, 119},  {18, 101},  {19, 114},  {20, 116},  {21, 121},  {22, 117},  {23, 105},  {24, 111},
    {25, 112},  {26, 91},   {27, 93},   {28, 13},   {29, 306},  {30, 97},   {31, 115},  {32, 100},
    {33, 102},  {34, 103},  {35, 104},  {36, 106},  {37, 107},  {38, 108},  {39, 59},   {40, 39},
    {41, 96},   {42, 304},  {43, 92},   {44, 122},  {45, 120},  {46, 99},   {47, 118},  {48, 98},
    {49, 110},  {50, 109},  {51, 44},   {52, 46},   {53, 47},   {54, 303},  {55, 268},  {56, 308},
    {57, 32},   {58, 301},  {59, 282},  {60, 283},  {61, 284},  {62, 285},  {63, 286},  {64, 287},
    {65, 288},  {66, 289},  {67, 290},  {68, 291},  {69, 300},  {70, 302},  {71, 263},  {72, 264},
    {73, 265},  {74, 269},  {75, 260},  {76, 261},  {77, 262},  {78, 270},  {79, 257},  {80, 258},
    {81, 259},  {82, 256},  {83, 266},  {86, 161},  {87, 292},  {88, 293},  {90, 271},  {91, 305},
    {92, 267},  {93, 316},  {94, 307},  {95, 19},   {96, 278},  {97, 273},  {98, 280},  {99, 276},
    {100, 275}, {101, 279}, {102, 274}, {103, 281}, {104, 277}, {105, 127}, {124, 319}, {126, 311},
    {127, 312},
};
static_assert(std::size(kPairs) == 105);

constexpr std::pair<uint16_t, uint16_t> kShifted[] = {
    {96, 126}, {49, 33}, {50, 64}, {51, 35}, {52, 36}, {53, 37}, {54, 94},  {55, 38},  {56, 42},  {57, 40}, {48, 41},
    {45, 95},  {61, 43}, {91, 123}, {93, 125}, {59, 58}, {39, 34}, {92, 124}, {44, 60}, {46, 62}, {47, 63},
};
static_assert(std::size(kShifted) == 21);

} // namespace

void QEL_Os2FillKeymap()
{
    // Clearing first gives codes without a pair their 0, also when the table is filled again.
    std::memset(QEL_Os2Keymap, 0, sizeof QEL_Os2Keymap);
    for (const Pair &p : kPairs)
        QEL_Os2Keymap[p.scan] = p.key;
}

uint16_t QEL_Os2ShiftedKey(uint16_t key)
{
    // Key 50 ('2') gives 64 ('@'); 97 ('a') has no entry and falls through unchanged.
    for (const auto &[plain, shifted] : kShifted)
        if (plain == key)
            return shifted;
    return key;
}
