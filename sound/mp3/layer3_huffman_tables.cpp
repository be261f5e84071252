/*
 * layer3_huffman_tables.cpp - turns the code words of the layer III Huffman
 * tables into multi-level lookup tables: a root indexed by the next few bits
 * and sub-tables for the longer code words, so that a code word costs one or
 * two table reads.  Built once into a fixed pool; see Mp3HuffTable for the
 * entry format.  Depends on tables/mpeg_audio_tables.h.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

constexpr int ROOT_BITS = 8;
constexpr int SUB_BITS = 6;
constexpr int POOL_ENTRIES = 12288;

uint16_t pool[POOL_ENTRIES];
int pool_used = 0;

struct Code {
    int length;        // bits still to match
    uint32_t bits;     // those bits, right-aligned
    uint8_t symbol;
};

[[noreturn]] void table_fault(const char *what) {
    // Only a broken table file can get here; the tests build every table.
    std::fprintf(stderr, "MP3DEC: Huffman table build failed: %s\n", what);
    std::abort();
}

int take(int entries) {
    if (pool_used + entries > POOL_ENTRIES)
        table_fault("pool too small");
    int at = pool_used;
    pool_used += entries;
    return at;
}

// Fills the 2^width entries at `at` (an offset in the pool) for the codes, all
// of which have at least one bit left; root is the table's first entry.
void fill_level(const std::vector<Code> &codes, int width, int at, int root) {
    std::vector<bool> set(size_t(1) << width, false);
    for (const Code &c : codes) {
        if (c.length > width)
            continue;
        int spread = width - c.length;
        uint32_t first = c.bits << spread;
        for (uint32_t i = 0; i < (1u << spread); i++) {
            if (set[first + i])
                table_fault("codes overlap");
            set[first + i] = true;
            pool[at + first + i] = uint16_t(c.length << 8 | c.symbol);
        }
    }
    for (uint32_t prefix = 0; prefix < (1u << width); prefix++) {
        std::vector<Code> longer;
        int most = 0;
        for (const Code &c : codes) {
            if (c.length > width && (c.bits >> (c.length - width)) == prefix) {
                int rest = c.length - width;
                longer.push_back({rest, c.bits & ((1u << rest) - 1), c.symbol});
                most = std::max(most, rest);
            }
        }
        if (longer.empty())
            continue;
        if (set[prefix])
            table_fault("code is a prefix of another");
        set[prefix] = true;
        int sub = std::min(most, SUB_BITS);
        int sub_at = take(1 << sub);
        if (sub_at - root > 0xFFF)
            table_fault("sub-table out of reach");
        pool[at + prefix] = uint16_t(0x8000 | sub << 12 | (sub_at - root));
        fill_level(longer, sub, sub_at, root);
    }
    for (uint32_t i = 0; i < (1u << width); i++)
        if (!set[i])
            table_fault("incomplete code");
}

}  // namespace

void mp3_build_huffman(Mp3Tables &t) {
    const uint16_t *root_of[32] = {};
    int bits_of[32] = {};
    for (int n = 0; n < 32; n++) {
        const mpeg_audio::PairTable &pt = mpeg_audio::pair_tables[size_t(n)];
        Mp3HuffTable &h = t.huff[n];
        h.status = pt.status;
        h.linbits = pt.linbits;
        h.root = nullptr;
        h.root_bits = 0;
        if (pt.status != 0)
            continue;
        // Tables 16..23 and 24..31 share their code words: build each set once.
        for (int m = 0; m < n; m++) {
            const mpeg_audio::PairTable &pm = mpeg_audio::pair_tables[size_t(m)];
            if (pm.status == 0 && pm.first == pt.first && root_of[m]) {
                h.root = root_of[m];
                h.root_bits = bits_of[m];
            }
        }
        if (!h.root) {
            std::vector<Code> codes;
            int longest = 0;
            for (int i = 0; i < pt.count; i++) {
                const mpeg_audio::PairCode &c = mpeg_audio::pair_codes[size_t(pt.first + i)];
                codes.push_back({c.length, c.code, uint8_t(c.x << 4 | c.y)});
                longest = std::max<int>(longest, c.length);
            }
            int width = std::min(longest, ROOT_BITS);
            int at = take(1 << width);
            fill_level(codes, width, at, at);
            h.root = pool + at;
            h.root_bits = width;
        }
        root_of[n] = h.root;
        bits_of[n] = h.root_bits;
    }
    for (int q = 0; q < 2; q++) {
        for (const mpeg_audio::QuadCode &c : mpeg_audio::quad_codes[q]) {
            if (c.length > 6)
                table_fault("count1 code longer than 6 bits");
            int spread = 6 - c.length;
            for (uint32_t i = 0; i < (1u << spread); i++)
                t.quad[q][(c.code << spread) + i] = uint16_t(c.length << 8 | c.vwxy);
        }
    }
}
