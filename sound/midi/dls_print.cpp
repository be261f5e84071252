// Diagnostic printers of a DLS collection on the standard output stream: the
// chunk tree, two spaces of indent per level, and the indexed collection with
// connection sources, transforms and destinations by name.  Nothing in the
// library calls them; they are for looking into a collection by hand.
#include <cstdio>

#include "sound/midi/dls_reader.h"

namespace {

// One row of the lookup tables below: a 16-bit identifier as a connection holds it, and the
// literal printed for it.
struct Name {
    uint16_t id;
    const char *text;
};

// Serves both the source and the control field of a connection. The identifiers have gaps (0x0009
// is followed by 0x0080), so rows are found by searching on id, not by indexing.
constexpr Name kSources[] = {
    {0x0000, "NONE"}, {0x0001, "LFO"}, {0x0002, "KEYONVELOCITY"}, {0x0003, "KEYNUMBER"},
    {0x0004, "EG1"}, {0x0005, "EG2"}, {0x0006, "PITCHWHEEL"}, {0x0007, "POLYPRESSURE"},
    {0x0008, "CHANNELPRESSURE"}, {0x0009, "VIBRATO"}, {0x0080, "CC1"}, {0x0087, "CC7"},
    {0x008A, "CC10"}, {0x008B, "CC11"}, {0x0091, "CC91"}, {0x0093, "CC93"},
    {0x0100, "RPN0"}, {0x0101, "RPN1"}, {0x0102, "RPN2"},
};
constexpr Name kTransforms[] = {
    {0x0000, "NONE"}, {0x0001, "CONCAVE"}, {0x0002, "CONVEX"}, {0x0003, "SWITCH"},
};
constexpr Name kDestinations[] = {
    {0x0000, "NONE"}, {0x0001, "ATTENUATION"}, {0x0003, "PITCH"}, {0x0004, "PAN"},
    {0x0005, "KEYNUMBER"}, {0x0010, "LEFT"}, {0x0011, "RIGHT"}, {0x0012, "CENTER"},
    {0x0013, "LFE_CHANNEL"}, {0x0014, "LEFTREAR"}, {0x0015, "RIGHTREAR"}, {0x0080, "CHORUS"},
    {0x0081, "REVERB"}, {0x0104, "LFO_FREQUENCY"}, {0x0105, "LFO_STARTDELAY"},
    {0x0114, "VIB_FREQUENCY"}, {0x0115, "VIB_STARTDELAY"}, {0x0206, "EG1_ATTACKTIME"},
    {0x0207, "EG1_DECAYTIME"}, {0x0209, "EG1_RELEASETIME"}, {0x020A, "EG1_SUSTAINLEVEL"},
    {0x020B, "EG1_DELAYTIME"}, {0x020C, "EG1_HOLDTIME"}, {0x020D, "EG1_SHUTDOWNTIME"},
    {0x030A, "EG2_ATTACKTIME"}, {0x030B, "EG2_DECAYTIME"}, {0x030D, "EG2_RELEASETIME"},
    {0x030E, "EG2_SUSTAINLEVEL"}, {0x030F, "EG2_DELAYTIME"}, {0x0310, "EG2_HOLDTIME"},
    {0x0500, "FILTER_CUTOFF"}, {0x0501, "FILTER_Q"},
};

// Linear search in which the first match wins. N is deduced from the table, so rows can be added
// without a count to keep in step. An id with no row gives "UNKNOWN" rather than null, so the
// result can go straight to a %s.
template <size_t N>
const char *name_of(const Name (&table)[N], uint16_t id)
{
    for (const Name &n : table)
        if (n.id == id)
            return n.text;
    return "UNKNOWN";
}

// Prints the lowest byte first, matching how the reader packs identifiers: 0x46464952 comes out as
// RIFF. Bytes outside 0x20 to 0x7E become a question mark, which keeps control characters out of
// the output.
void print_fourcc(uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        const int c = (v >> (8 * i)) & 0xFF;
        std::putchar(c >= 0x20 && c < 0x7F ? c : '?');
    }
}

// Walks siblings in a loop and recurses only into children, so stack use follows the nesting,
// which parse_children bounds. A null chunk prints nothing.
void print_tree(const riff_chunk *c, int level)
{
    for (; c; c = c->next) {
        std::printf("%*s", 2 * (level < 127 ? level : 127), "");
        print_fourcc(c->magic);
        if (c->subtype) {
            std::putchar(' ');
            print_fourcc(c->subtype);
        }
        // For a list this is the length after its four type bytes were taken off, and for a chunk
        // cut short by its parent the reduced one, so it can differ from the number in the file.
        std::printf(" (%u bytes)\n", c->length);
        print_tree(c->child, level + 1);
    }
}

void print_art(const std::vector<dls_connection> &art, const char *indent)
{
    for (const dls_connection &c : art)
        std::printf("%s%s, %s, %s, %s, %d\n", indent, name_of(kSources, c.source), name_of(kSources, c.control),
                    name_of(kDestinations, c.destination), name_of(kTransforms, c.transform), int(c.scale));
}

}  // namespace

void dls_print_chunks(const riff_chunk *chunk)
{
    print_tree(chunk, 0);
}

void dls_print_collection(const dls_collection *d)
{
    if (!d)
        return;
    std::printf("DLS Data:\n");
    std::printf("Name: %s\nArtist: %s\nCopyright: %s\nComments: %s\n", d->name.c_str(), d->artist.c_str(),
                d->copyright.c_str(), d->comments.c_str());
    std::printf("Instruments: %zu\n", d->instruments.size());
    for (size_t i = 0; i < d->instruments.size(); ++i) {
        const dls_instrument &ins = d->instruments[i];
        // Bank is shown raw in hex because it packs several things: dls_instrument.cpp takes the
        // top bit as the drum flag and bits 8 to 15 as the bank number. The region count is of
        // regions actually read, not the declared one.
        std::printf("  Instrument %zu: %s, bank 0x%08X, program %u, %zu regions\n", i, ins.name.c_str(),
                    ins.bank, ins.program, ins.region.size());
        print_art(ins.art, "    ");
        for (const dls_region &r : ins.region) {
            // The wave number is the index convert_region uses into d->waves, so it matches the
            // "Wave" numbers printed further down.
            std::printf("    Region keys %u-%u, velocities %u-%u, wave %u\n", r.key_low, r.key_high, r.vel_low,
                        r.vel_high, r.table_index);
            print_art(r.art, "      ");
        }
    }
    std::printf("Waves: %zu\n", d->waves.size());
    for (size_t i = 0; i < d->waves.size(); ++i) {
        const dls_wave &w = d->waves[i];
        std::printf("  Wave %zu: format %u, %u channels, %u Hz, %u bits, %u bytes\n", i, w.format_tag, w.channels,
                    w.samples_per_sec, w.bits_per_sample, w.length);
    }
}
